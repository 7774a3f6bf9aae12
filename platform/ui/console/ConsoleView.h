#pragma once
// The form as text, for machines without a screen and for scripts: a line
//   [  12.34 s] TEXT
// whenever what the display shows changes, and one for every reading even when
// it repeats. Which controls make up the display is the program's business; it
// says so through DisplayLine. The view's loop polls standard input, the
// message queue and the stop signals, and runs the idle handlers whenever
// nothing is queued, so a card in virtual time delivers as fast as the meter
// takes its buffers.
//
//   TConsoleView view(Application);
//   view.DisplayLine = [] { return ...; };
//   view.Clock = [] { return ...; };
//   view.Input.OnLine = [](const std::string& line) { ...; return true; };
//   Application.Run();

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/LineInput.h"
#include "platform/ui/StopSignals.h"

class TConsoleView {
 public:
  // Installs the view's loop in the application; the destructor puts back the
  // one it replaced. Lines are read from inputFd and printed to output.
  explicit TConsoleView(TApplication& app, int inputFd = 0, std::FILE* output = stdout);
  ~TConsoleView();
  TConsoleView(const TConsoleView&) = delete;
  TConsoleView& operator=(const TConsoleView&) = delete;

  // The text the display shows now, or nothing when it shows nothing worth a
  // line. Asked after every handler that changed the form, never in between,
  // so the steps of one command print as one line.
  std::function<std::optional<std::string>()> DisplayLine;
  // Seconds for the time stamp; by default the time since the view was made.
  std::function<double()> Clock;
  // Commands from standard input; the end of the input does not end the run.
  TLineInput Input;
  // The help command without a window: says where the help book for
  // helpFile is (or why it is not) and whether it was found. Unset, help
  // goes to the engine that was installed before the view.
  std::function<bool(const std::string& helpFile)> ShowHelpBook;

  // The error (errno) with which a display line could not be written, which
  // ended the run; 0 while every line was written.
  int WriteError() const { return OutputFailure; }

  // A reading was shown: the next line is printed even if its text repeats.
  void Reading() { ReadingDue = true; }

  // "[  12.34 s] TEXT": the time with a point whatever the locale, since the
  // regional separator belongs to the display's numbers only.
  static std::string FormatLine(double seconds, const std::string& text);

 private:
  void Loop(TApplication& app);
  void Flush();
  bool Help(HWND window, const std::string& helpFile, UINT command, std::uintptr_t data);

  TApplication& App;
  TApplication::TRunLoop PreviousLoop;
  THelpEngine PreviousHelpEngine;
  std::FILE* Output;
  TStopSignals Signals;
  std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
  std::optional<std::string> LastPrinted;
  bool Dirty = false;
  bool ReadingDue = false;
  int OutputFailure = 0;
};
