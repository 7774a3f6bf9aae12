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
//   help        click HelpLabel (the help file)
//   quit        close the window
//   dut TEXT    put another component between the terminals of a card that
//               has a test circuit (the simulated one), e.g. dut 100nF||22k

#include <span>
#include <string>
#include <string_view>

#include "window/MainForm.h"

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

struct TConsoleCommandInfo {
  const char* Name;
  const char* Meaning;
};

// The commands in the order a usage text lists them.
std::span<const TConsoleCommandInfo> ConsoleCommandList();

// One line as typed: spaces around it are ignored and the command word may be
// in any case; the argument of dut is passed on as written.
TConsoleReply RunConsoleCommand(TMainForm& form, std::string_view line);
