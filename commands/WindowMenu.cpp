/*
 * Builds the window's menu as a snapshot of the meter's state: the marks are worked out while
 * MeterMenu runs, so a changed setting shows only in a menu built afterwards. The form is only
 * read here. Choosing an entry runs its Action, which sends a console line through run.Line, and
 * entries that need values open a dialog first and send nothing when it yields none. The submenu
 * builders rest on Send, Radio and AskThenSend.
 */
#include "commands/WindowMenu.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Averager.h"
#include "engine/Reading.h"
#include "platform/ui/Dialogs.h"
#include "units/SiText.h"

namespace {

using TMark = TMenuEntry::TMark;

// Makes an entry whose action sends a fixed line. The action keeps its own copy of run.Line, so it
// does not depend on the caller's TMenuRun staying alive; Line must be set, as it is called
// without a test.
TMenuEntry Send(const TMenuRun& run, std::string caption, std::string key, std::string line,
                TMark mark = TMark::mkNone, bool checked = false) {
  TMenuEntry entry;
  entry.Caption = std::move(caption);
  entry.Key = std::move(key);
  entry.Mark = mark;
  entry.Checked = checked;
  entry.Action = [line = std::move(line), send = run.Line] { send(line); };
  return entry;
}

TMenuEntry Radio(const TMenuRun& run, std::string caption, std::string key, std::string line,
                 bool checked) {
  return Send(run, std::move(caption), std::move(key), std::move(line), TMark::mkRadio, checked);
}

// An entry that asks for one value and sends `word VALUE`.
TMenuEntry AskThenSend(const TMenuRun& run, const std::string& caption, std::string key,
                       std::string label, std::string word, std::string value, bool checked) {
  TMenuEntry entry;
  entry.Caption = caption;
  entry.Key = std::move(key);
  entry.Mark = TMark::mkRadio;
  entry.Checked = checked;
  // The field list is made anew each time the action runs, so the dialog opens with the value from
  // when the menu was built. What the user enters is not checked here: 4700 for the reference goes
  // out as "reference 4700", and judging it is left to whoever takes the line.
  entry.Action = [caption, label = std::move(label), word = std::move(word),
                  value = std::move(value), send = run.Line] {
    std::vector<TAskedField> fields{{label, value}};
    if (AskFields(caption, fields)) send(word + " " + fields[0].Value);
  };
  return entry;
}

TMenuEntry Submenu(std::string caption, std::vector<TMenuEntry> items) {
  TMenuEntry entry;
  entry.Caption = std::move(caption);
  entry.Items = std::move(items);
  return entry;
}

// The test frequencies most bridges offer, each with its key.
struct TFrequencyEntry {
  int Hertz;
  const char* Caption;
  const char* Key;
};
// FrequencyMenu makes one radio entry per row and also uses the rows to decide whether "other..."
// is marked, so a new row needs no change there, only an entry count and a free key.
constexpr std::array<TFrequencyEntry, 4> StandardFrequencies{{
    {100, "100 Hz", "1"},
    {120, "120 Hz", "2"},
    {1000, "1 kHz", "3"},
    {10000, "10 kHz", "4"},
}};

// Marks the entry that matches the current choice; Hertz is looked at only when the kind is fixed.
// Fixed at 1000, "1 kHz" is marked and standard becomes true, so "other..." stays unmarked. Fixed
// at 440, no row matches, so "other..." is marked and its dialog starts with 440. Under auto or
// default the dialog starts with 980.
TMenuEntry FrequencyMenu(const TMainForm& form, const TMenuRun& run) {
  const TFrequencyChoice& choice = form.Meter().FrequencyChoice;
  const bool fixed = choice.Kind == TFrequencyChoice::fcFixed;
  std::vector<TMenuEntry> items{
      Radio(run, "auto", "a", "frequency auto", choice.Kind == TFrequencyChoice::fcAuto),
      Radio(run, "default", "d", "frequency default", choice.Kind == TFrequencyChoice::fcDefault),
  };
  bool standard = false;
  for (const TFrequencyEntry& f : StandardFrequencies) {
    standard = standard || (fixed && choice.Hertz == f.Hertz);
    items.push_back(Radio(run, f.Caption, f.Key, "frequency " + std::to_string(f.Hertz),
                          fixed && choice.Hertz == f.Hertz));
  }
  items.push_back(AskThenSend(run, "other...", "o", "test frequency, Hz", "frequency",
                              fixed ? std::to_string(choice.Hertz) : "980", fixed && !standard));
  return Submenu("test frequency", std::move(items));
}

// The comparisons are exact, so a reference of 9990 marks "other...", not "10 kOhm". The dialog
// starts with the present resistance whichever entry is marked.
TMenuEntry ReferenceMenu(const TMainForm& form, const TMenuRun& run) {
  const double ohms = form.Meter().ReferenceResistance;
  const bool tenK = ohms == 10000.0;
  const bool hundred = ohms == 100.0;
  return Submenu("reference",
                 {Radio(run, "10 kOhm", "Shift+k", "reference 10000", tenK),
                  Radio(run, "100 ohm", "Shift+h", "reference 100", hundred),
                  AskThenSend(run, "other...", "Shift+e", "reference resistor, ohm", "reference",
                              SignificantText(ohms, 6), !tenK && !hundred)});
}

// A count without an entry here, such as 10, leaves the whole group unmarked. A count of 1 marks
// "off", since AverageOff is 1.
TMenuEntry AverageMenu(const TMainForm& form, const TMenuRun& run) {
  const int average = form.Meter().Average;
  return Submenu("averaging",
                 {
                     Radio(run, "off", "Shift+0", "average off", average == AverageOff),
                     Radio(run, "auto", "Shift+a", "average auto", average == AverageAuto),
                     Radio(run, "4", "Shift+4", "average 4", average == 4),
                     Radio(run, "16", "Shift+1", "average 16", average == 16),
                     Radio(run, "64", "Shift+6", "average 64", average == 64),
                 });
}

TMenuEntry LogEntry(const TMenuRun& run) {
  TMenuEntry entry;
  entry.Caption = "log to a file...";
  entry.Key = "g";
  entry.Mark = TMark::mkCheck;
  // An unset Logging counts as not logging; calling an empty std::function would throw. The mark
  // only shows the state: choosing the entry while it is checked asks for a file again, and "stop
  // logging" is what sends "log off".
  entry.Checked = run.Logging && run.Logging();
  entry.Action = [send = run.Line] {
    if (const auto file = AskFileName("log to a file", "*.csv", "readings.csv"))
      send("log " + *file);
  };
  return entry;
}

TMenuEntry SweepEntry(const TMenuRun& run) {
  TMenuEntry entry;
  entry.Caption = "sweep...";
  entry.Key = "w";
  entry.Mark = TMark::mkCheck;
  entry.Checked = run.Sweeping && run.Sweeping();
  // Copies the whole run because the action needs both SweepOutput and Line. The output file is
  // handed over before the line is sent, so it is in place when the sweep is asked for. Left as
  // they are, the fields give "sweep 20:20000:60".
  entry.Action = [run] {
    std::vector<TAskedField> fields{
        {"from, Hz", "20"}, {"to, Hz", "20000"}, {"points", "60"}, {"output file (.csv)", ""}};
    if (!AskFields("sweep", fields)) return;
    if (run.SweepOutput) run.SweepOutput(fields[3].Value);
    run.Line("sweep " + fields[0].Value + ":" + fields[1].Value + ":" + fields[2].Value);
  };
  return entry;
}

}  // namespace

TMenu MeterMenu(const TMainForm& form, const TMenuRun& run) {
  const TMeterState& meter = form.Meter();
  // The order of these entries matters: the dividers below are set by position, counted from 0,
  // with L at 2, averaging at 6 and help at 17. An entry added before "hold" would shift the later
  // positions 8, 10, 15 and 17 by one. No key occurs twice, submenus included: "1" is 100 Hz,
  // while "Shift+1" is an average of 16.
  TMenu menu{
      Radio(run, "R", "r", "r", meter.Mode == 'R'),
      Radio(run, "C", "c", "c", meter.Mode == 'C'),
      Radio(run, "L", "l", "l", meter.Mode == 'L'),
      Submenu("model", {Radio(run, "parallel", "p", "model parallel", meter.Model == ParallelModel),
                        Radio(run, "series", "s", "model series", meter.Model == SeriesModel),
                        Radio(run, "auto", "m", "model auto", meter.Model == AutoModel)}),
      FrequencyMenu(form, run),
      ReferenceMenu(form, run),
      AverageMenu(form, run),
      Send(run, "hold", "h", "hold", TMark::mkCheck, meter.Hold),
      Send(run, "relative", "Shift+r", "relative", TMark::mkCheck, meter.RelativeActive),
      Send(run, "calibrate", "Shift+c", "calibrate", TMark::mkCheck, meter.CalPhase != 0),
      Send(run, "cancel calibration", "Shift+x", "calibrate cancel"),
      LogEntry(run),
      Send(run, "stop logging", "Shift+g", "log off"),
      SweepEntry(run),
      Send(run, "stop sweep", "Shift+w", "stop"),
      Send(run, "fit last sweep", "Shift+f", "fit"),
      Send(run, "diagnostics", "Shift+d", "diagnostics", TMark::mkCheck, meter.DiagnosticsOpen),
      Send(run, "help", "F1", "help"),
      Send(run, "quit", "Ctrl+q", "quit"),
  };
  // Groups: what is measured, how, the helpers, the files, the window.
  for (const int last : {2, 6, 8, 10, 15, 17}) menu[last].Divider = true;
  return menu;
}
