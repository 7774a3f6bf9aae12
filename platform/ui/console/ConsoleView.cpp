#include "platform/ui/console/ConsoleView.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

TConsoleView::TConsoleView(TApplication& app, int inputFd, std::FILE* output)
    : Input(inputFd), App(app), Output(output) {
  Clock = [this] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  };
  PreviousLoop = App.SetRunLoop([this](TApplication& a) { Loop(a); });
  PreviousHelpEngine =
      SetHelpEngine([this](HWND window, const std::string& helpFile, UINT command,
                           std::uintptr_t data) { return Help(window, helpFile, command, data); });
}

TConsoleView::~TConsoleView() {
  SetHelpEngine(std::move(PreviousHelpEngine));
  App.SetRunLoop(std::move(PreviousLoop));
}

bool TConsoleView::Help(HWND window, const std::string& helpFile, UINT command,
                        std::uintptr_t data) {
  if (!ShowHelpBook)
    return PreviousHelpEngine && PreviousHelpEngine(window, helpFile, command, data);
  switch (command) {
    case HELP_CONTENTS:
      return ShowHelpBook(helpFile);
    case HELP_COMMAND:
    case HELP_QUIT:
      return true;
    default:
      return false;
  }
}

std::string TConsoleView::FormatLine(double seconds, const std::string& text) {
  std::array<char, 32> digits{};
  auto [end, failed] = std::to_chars(digits.data(), digits.data() + digits.size(), seconds,
                                     std::chars_format::fixed, 2);
  std::string time = failed == std::errc{} ? std::string(digits.data(), end) : std::string("?");
  if (time.size() < 7) time.insert(0, 7 - time.size(), ' ');
  return "[" + time + " s] " + text;
}

void TConsoleView::Flush() {
  if (!Dirty && !ReadingDue) return;
  Dirty = false;
  const bool reading = std::exchange(ReadingDue, false);
  std::optional<std::string> text = DisplayLine ? DisplayLine() : std::nullopt;
  if (!text) {
    LastPrinted.reset();
    return;
  }
  if (!reading && text == LastPrinted) return;
  const std::string line = FormatLine(Clock ? Clock() : 0.0, *text) + "\n";
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), Output) == line.size();
  if ((std::fflush(Output) != 0 || !written) && errno != EPIPE && OutputFailure == 0) {
    // A display nobody can read is no run: the meter closes as on Ctrl+C. A
    // reader that went away is the broken-pipe signal's business.
    OutputFailure = errno != 0 ? errno : EIO;
    App.Terminate();
  }
  LastPrinted = std::move(text);
}

void TConsoleView::Loop(TApplication& app) {
  TForm* form = app.MainForm();
  if (!form) return;
  // The form keeps one change hook; ours marks the display for the next flush
  // and hands on to whatever was there before.
  struct HookGuard {
    TForm& Form;
    TFormChangeEvent Previous;
    ~HookGuard() { Form.OnChange = std::move(Previous); }
  } hook{*form, form->OnChange};
  form->OnChange = [this, previous = hook.Previous](TControl* control) {
    if (previous) previous(control);
    Dirty = true;
  };
  // What start-up left on the display is the first line.
  Dirty = true;
  Flush();

  bool idleMore = true;
  int linesSinceIdle = 0;
  while (!app.Terminated()) {
    if (MessageQueue::DispatchOne()) {
      Flush();
      idleMore = true;
      continue;
    }
    // Lines come before the idle step, so that a script's commands act at one
    // instant of virtual time; but a flood of them must not hold time still.
    const bool lineTurn = !idleMore || linesSinceIdle < LinesPerIdleTurn;
    if (lineTurn && Input.DeliverOne()) {
      ++linesSinceIdle;
      Flush();
      idleMore = true;
      continue;
    }
    std::array<pollfd, 3> fds{{{Signals.Fd(), POLLIN, 0},
                               {MessageQueue::WakeFd(), POLLIN, 0},
                               {Input.WatchFd(), POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), idleMore ? 0 : 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      // Cannot happen with these descriptors; waiting keeps it from spinning.
      MessageQueue::WaitForMessage(std::chrono::milliseconds(100));
      idleMore = true;
      continue;
    }
    if (ready > 0) {
      if (fds[0].revents != 0 && Signals.Take()) app.Terminate();
      if (fds[1].revents != 0) MessageQueue::ClearWakeFd();
      if (fds[2].revents != 0) Input.ReadAvailable();
      idleMore = true;
      if (lineTurn) continue;
    }
    // Nothing arrived, or lines have had their turn: the idle handlers run, a
    // card in virtual time delivers. A wait that timed out runs them too, in
    // case a wake was lost.
    linesSinceIdle = 0;
    idleMore = app.RunIdleHandlers();
    Flush();
  }
}
