#pragma once
// What the console's commands mean. Each command is a click (or the emblem's
// double click) on one control of the meter window, and does exactly what that
// click would do: nothing where the click could not happen, because the
// control is hidden, covered, or out of view below a closed diagnostics panel.
//
//   calibrate   click CalLabel (calibrate / continue)
//   r, c, l     click the letter
//   level       click LevelLabel (fixed output level on / stop)
//   freq        click FreqLabel (the other test frequency)
//   diagnostics double-click the emblem (diagnostics panel on / off)
//   frequency   the test frequency (HZ, auto or default), as --frequency
//   help        click HelpLabel (the help file)
//   quit        close the window
//   average N   show the mean of the last N readings; also auto and off
//   dut TEXT    put another component between the terminals of a card that
//               has a test circuit (the simulated one), e.g. dut 100nF||22k
//
// The run's own commands, wait N and wait-for TEXT, stand in the same table,
// so that one table writes the help; the run reads them before the meter does.

#include <span>
#include <string>
#include <string_view>

#include "form/MainForm.h"

enum class TConsoleOutcome {
  coDone,     // the click happened, or the window closed, or the part was changed
  coNotNow,   // the control cannot be clicked now; nothing changed
  coUnknown,  // not a command
  coRefused,  // a command with a wrong argument, or a card that refused the part
};

struct TConsoleReply {
  TConsoleOutcome Outcome = TConsoleOutcome::coDone;
  // One line for the user; empty when the command was done.
  std::string Message;
};

enum class TConsoleAction {
  caClick,    // clicks a control of the window, or double-clicks the emblem
  caQuit,     // closes the window
  caPart,     // changes the part between the terminals
  caRun,      // steers the run (wait, wait-for), not the meter
  caReading,  // how the value is shown: model, relative, hold
};

// What a command clicks: the control, to see whether a click can reach it,
// and the handler the click runs.
struct TConsoleTarget {
  const TControl& Control;
  const TNotifyEvent& Event;
};

struct TConsoleCommandInfo {
  const char* Name;  // as a usage text lists it: the word, then its argument
  const char* Meaning;
  TConsoleAction Action = TConsoleAction::caClick;
  TConsoleTarget (*Target)(const TMainForm&) = nullptr;  // for clicks

  // The word typed, in lower case.
  std::string_view Word() const;
};

// Every command in the order a usage text lists them.
std::span<const TConsoleCommandInfo> ConsoleCommandList();

// The usage text of every command, one a line.
std::string ConsoleCommandsText();

// One line as typed: spaces around it are ignored and the command word may be
// in any case; the argument of dut is passed on as written.
TConsoleReply RunConsoleCommand(TMainForm& form, std::string_view line);
