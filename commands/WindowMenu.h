#pragma once
// The meter window's menu: every setting the console has, each entry the
// console's own line for it, so the window and a terminal always agree. The
// entries that need a value ask for it first (a number, a file, a sweep's
// range) and then send the line as if it had been typed.
//
//   form.OnMenu = [&] { return MeterMenu(form, run); };

#include <functional>
#include <string>

#include "form/MainForm.h"
#include "platform/ui/Menu.h"

// What the menu knows of the run around the meter, and the way it sends a
// line to it.
struct TMenuRun {
  // The line, as standard input would deliver it.
  std::function<void(const std::string& line)> Line;
  // Where the next sweep is written (the sweep dialog's file).
  std::function<void(const std::string& csv)> SweepOutput;
  std::function<bool()> Logging;
  std::function<bool()> Sweeping;
};

TMenu MeterMenu(const TMainForm& form, const TMenuRun& run);
