// The program's command line, one argument a line: any arguments are either
// a run whose options go together, help, the version, or refused with one
// line, and nothing throws.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }

  const TParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.Action) {
    case TCommandLineAction::claError:
      if (parsed.Text.empty() || parsed.Text.find('\n') != std::string::npos) std::abort();
      break;
    case TCommandLineAction::claHelp:
    case TCommandLineAction::claVersion:
      if (parsed.Text.empty()) std::abort();
      break;
    case TCommandLineAction::claRun: {
      const TCommandLine& o = parsed.Options;
      if (o.Simulate && o.Replay) std::abort();
      if (o.Device && (o.Simulate || o.Replay)) std::abort();
      if (o.Fast && !o.Simulate && !o.Replay) std::abort();
      if (!o.SimOptions.empty() && !o.Simulate) std::abort();
      if (o.Buffers && *o.Buffers < 1) std::abort();
      if ((o.Simulate && o.Simulate->empty()) || (o.Replay && o.Replay->empty())) std::abort();
      break;
    }
  }
  return 0;
}
