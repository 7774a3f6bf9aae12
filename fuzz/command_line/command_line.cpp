// The program's command line, one argument a line: any arguments are either
// a run whose options go together, help, the version, or refused with one
// short printable line, and nothing throws. A keyword means the same in any
// case.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/CommandLine.h"

namespace {

// A refusal echoes what it refuses escaped and cut: one line a terminal shows
// as it is, however long or hostile the value.
bool ShortPrintableLine(const std::string& text) {
  if (text.empty() || text.size() > 1000) return false;
  return std::ranges::none_of(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The line with the values of the options that take keywords in upper case.
std::vector<std::string> KeywordsUpperCase(std::vector<std::string> arguments) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option != "--mode" && option != "--model" && option != "--frequency" &&
        option != "--average")
      continue;
    for (char& c : arguments[i + 1])
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return arguments;
}

bool SameReading(const TCommandLine& a, const TCommandLine& b) {
  return a.Mode == b.Mode && a.Model == b.Model && a.Frequency == b.Frequency &&
         a.AutoFrequency == b.AutoFrequency && a.Average == b.Average;
}

}  // namespace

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
      if (!ShortPrintableLine(parsed.Text)) std::abort();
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
      const TParsedCommandLine upper = ParseCommandLine(KeywordsUpperCase(arguments));
      if (upper.Action != TCommandLineAction::claRun || !SameReading(upper.Options, o))
        std::abort();
      break;
    }
  }
  return 0;
}
