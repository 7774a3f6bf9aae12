// What is typed or piped into the meter's standard input, as the console and
// the window read it: any bytes are taken line by line, each line is a command
// or refused, a line over the limit is refused whole and no piece of it taken
// as a command, what the meter answers is printable lines only, and nothing
// crashes, whatever state the commands leave the meter in.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "commands/RunControl.h"
#include "engine/MeterState.h"
#include "form/MainForm.h"
#include "platform/sound/CardSystem.h"
#include "platform/sound/simulated/SimulatedCard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/LineInput.h"

namespace {

// A stream whose text is read back.
class TStream {
 public:
  TStream() : File(std::tmpfile()) {
    if (!File) std::abort();
  }
  ~TStream() { std::fclose(File); }
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  std::FILE* Get() const { return File; }
  std::string Text() const {
    std::fflush(File);
    std::string text;
    std::rewind(File);
    for (int c; (c = std::fgetc(File)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* File;
};

// Lines of text end with a line end; no control character gets through.
bool PrintableLines(const std::string& text) {
  for (char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return false;
  }
  return text.empty() || text.back() == '\n';
}

// One meter on a simulated card in virtual time, made again when a line has
// closed it. No buffer is delivered: the commands alone are under test.
void StartMeter() {
  static bool once = [] {
    std::string error;
    auto card = MakeSimulatedCard("100nF||22k", {}, true, error);
    if (!card) std::abort();
    SetActiveCard(std::move(card));
    SetHelpEngine([](HWND, const std::string&, UINT, std::uintptr_t) { return true; });
    // The forms go before the card they use, whatever the order of exit.
    std::atexit([] { Application.DestroyForms(); });
    return true;
  }();
  (void)once;
  if (MainForm && !MainForm->Closed()) return;
  Application.DestroyForms();
  MainForm = nullptr;
  Application.CreateForm(MainForm);
  // The commands do not depend on the tone's length; a short tone keeps each
  // rebuild of it (level, freq) cheap.
  MainForm->ToneGen.Duration = 10;
  MainForm->Show();
  MainForm->Activate();
}

// The lines of the input longer than the limit, each without its line end.
int OverlongLines(std::string_view text) {
  int count = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > LongestLine) ++count;
    start = end + 1;
  }
  return count;
}

int LinesSaying(const std::string& text, std::string_view said) {
  int count = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (std::string_view(text).substr(start, end - start) == said) ++count;
    start = end + 1;
  }
  return count;
}

// The run control's reader, with a check that nothing over the limit gets
// through to it.
void GuardLines(TLineInput& input) {
  input.OnLine = [line = std::move(input.OnLine)](const std::string& text) {
    if (text.size() > LongestLine) std::abort();
    return line(text);
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartMeter();
  int pipe[2];
  if (::pipe(pipe) != 0) std::abort();
  // More than a pipe holds would need a second writer; a line never needs it.
  const std::size_t sent = size < 60000 ? size : 60000;
  if (sent > 0 && ::write(pipe[1], data, sent) != static_cast<ssize_t>(sent)) std::abort();
  ::close(pipe[1]);

  TStream out, err;
  {
    TLineInput input(pipe[0]);
    auto run = std::make_unique<TRunControl>(*MainForm, input, out.Get(), err.Get());
    GuardLines(input);
    // As the console's loop does, but a wait ends at once: a fresh control
    // takes the next line.
    for (int rounds = 0; rounds < 100000 && !input.Ended(); ++rounds) {
      while (input.DeliverOne()) {
      }
      if (input.Held()) {
        run.reset();
        input.Resume();
        run = std::make_unique<TRunControl>(*MainForm, input, out.Get(), err.Get());
        GuardLines(input);
        continue;
      }
      if (input.WatchFd() >= 0) input.ReadAvailable();
    }
    if (!input.Ended()) std::abort();
  }
  ::close(pipe[0]);
  const std::string said = err.Text();
  if (!PrintableLines(out.Text()) || !PrintableLines(said)) std::abort();
  const std::string refusal = "a line longer than " + std::to_string(LongestLine) +
                              " bytes is refused; nothing of it was done";
  if (LinesSaying(said, refusal) != OverlongLines({reinterpret_cast<const char*>(data), sent}))
    std::abort();
  return 0;
}
