/*
 * Turns one typed line into an action on the meter's window and reports the outcome with a text to
 * print. The line is split into a word and an argument; words that take a value or switch a
 * reading are handled first, one branch each, and the rest are looked up in the command table. A
 * table row either presses a window control, swaps the simulated component or closes the form. The
 * same table supplies the help text, which also lists words that RunConsoleCommand itself answers
 * as unknown.
 */
#include "commands/ConsoleCommands.h"

#include <algorithm>
#include <cmath>

#include "engine/Averaging.h"
#include "engine/FrequencyChoice.h"
#include "engine/ReadingCommands.h"
#include "platform/sound/TestCircuit.h"
#include "platform/ui/EscapedText.h"
#include "platform/ui/Words.h"
#include "units/Quantity.h"
#include "units/SiText.h"

namespace {

// A click on one of the window's controls.
template <auto Control, auto Event = &TControl::OnClick>
TConsoleTarget Click(const TMainForm& form) {
  // Control and handler are both read from the same member, so a row cannot pair one label with
  // another's event. Diagnostics names OnDblClick explicitly, as a plain click is the default.
  return {form.*Control, form.*Control.*Event};
}

// The first word of each name is what gets matched, exactly and against lowercased input, so it
// must be written in lower case; the rest is usage text. Row order is the order of the help. A
// caClick row needs a target. A caReading row has none and needs its own branch in
// RunConsoleCommand, otherwise its word ends as unknown.
constexpr TConsoleCommandInfo Commands[] = {
    {"calibrate [cancel]",
     "calibrate, or continue a calibration; cancel: give it up, keeping the one before",
     TConsoleAction::caClick, Click<&TMainForm::CalLabel>},
    {"r", "measure resistance", TConsoleAction::caClick, Click<&TMainForm::RLabel>},
    {"c", "measure capacitance", TConsoleAction::caClick, Click<&TMainForm::CLabel>},
    {"l", "measure inductance", TConsoleAction::caClick, Click<&TMainForm::LLabel>},
    {"level", "fixed output level on / stop (diagnostics panel)", TConsoleAction::caClick,
     Click<&TMainForm::LevelLabel>},
    {"freq", "the other test frequency at fixed level (diagnostics panel)", TConsoleAction::caClick,
     Click<&TMainForm::FreqLabel>},
    {"diagnostics", "diagnostics panel on / off", TConsoleAction::caClick,
     Click<&TMainForm::OrskImage, &TControl::OnDblClick>},
    {"model [parallel|series|auto]", "the equivalent circuit of the value; alone: say which",
     TConsoleAction::caReading},
    {"frequency [HZ|auto|default]",
     "the test frequency: a whole number of hertz for every mode, auto (the one that suits the "
     "part), or each mode's own; alone: say which",
     TConsoleAction::caReading},
    {"reference [OHMS]",
     "the resistor between the drive and the terminals, e.g. reference 100; alone: say which",
     TConsoleAction::caReading},
    {"relative", "the value shown becomes the reference (click on the display); again: off",
     TConsoleAction::caReading},
    {"hold", "freeze the display; again: go on", TConsoleAction::caReading},
    {"average [N|auto|off]",
     "show the mean of the last N readings (1 to 100), auto (until known to 0.1 % or 16 "
     "readings) or off; alone: say which",
     TConsoleAction::caReading},
    {"help", "the help file", TConsoleAction::caClick, Click<&TMainForm::HelpLabel>},
    {"quit", "close the meter", TConsoleAction::caQuit},
    {"dut TEXT", "put another component between the terminals, e.g. dut 100nF||22k",
     TConsoleAction::caPart},
    {"log FILE.csv", "write every buffer's reading to FILE.csv; log off stops",
     TConsoleAction::caRun},
    {"sweep [FROM:TO[:POINTS]]",
     "the impedance from FROM to TO Hz (alone: 20:20000:60), written as CSV and plots",
     TConsoleAction::caRun},
    {"stop", "stop a sweep, keeping and writing the points measured", TConsoleAction::caRun},
    {"fit [auto|MODEL]",
     "fit the last sweep's points to an equivalent circuit (alone: auto) and print its values",
     TConsoleAction::caRun},
    {"wait N", "wait until N more buffers have been recorded", TConsoleAction::caRun},
    {"wait-for TEXT", "wait until the display shows TEXT (at most 2000 buffers)",
     TConsoleAction::caRun},
};

// Where a pointer would be put to hit the control: its middle.
bool Reachable(const TForm& form, const TControl& control) {
  if (form.Closed()) return false;
  // Compares addresses: if the form finds a different control at that point, or none, the press is
  // refused just as a mouse could not have made it.
  return form.ControlAt(control.Left() + control.Width() / 2,
                        control.Top() + control.Height() / 2) == &control;
}

TConsoleReply Press(const TForm& form, const TControl& control, const TNotifyEvent& event,
                    std::string_view name) {
  // The handler is tested as well as the position, because a reachable control may have no event
  // set and there would be nothing to call.
  if (!Reachable(form, control) || !event)
    return {TConsoleOutcome::coNotNow, std::string(name) + " is not available now"};
  event();
  return {};
}

}  // namespace

// A name without a space is returned whole, since find then gives npos: "calibrate [cancel]"
// yields "calibrate", "r" yields "r". The view points into Name and owns nothing.
std::string_view TConsoleCommandInfo::Word() const {
  const std::string_view name(Name);
  return name.substr(0, name.find(' '));
}

std::span<const TConsoleCommandInfo> ConsoleCommandList() { return Commands; }

std::string ConsoleCommandsText() {
  std::string text;
  for (const TConsoleCommandInfo& command : Commands) {
    std::string name = command.Name;
    // Pads to 15 characters so the meanings line up, but keeps at least one space after longer
    // names: "r" becomes 15 wide, "calibrate [cancel]" with its 18 characters becomes 19.
    name.resize(std::max<std::size_t>(name.size() + 1, 15), ' ');
    text += "  " + name + command.Meaning + "\n";
  }
  return text;
}

// In the branches that take a value the order is fixed: a bare word reports the current setting,
// even on a closed form; then the argument is judged; only then is the form required to be open. A
// bad value is therefore coRefused whether or not the meter is closed, and coNotNow means the
// request itself was well formed.
TConsoleReply RunConsoleCommand(TMainForm& form, std::string_view line) {
  const TSplitLine split = SplitLine(line);
  const std::string word = Lower(split.Word);
  const std::string_view argument = split.Argument;

  if (word == "model") {
    if (argument.empty())
      return {TConsoleOutcome::coDone, "model " + std::string(ModelName(form.Meter().Model))};
    // Matching uses the lowercased argument, while the refusal echoes it as typed.
    const std::optional<char> model = ModelNamed(Lower(argument));
    if (!model)
      return {TConsoleOutcome::coRefused,
              "model: parallel, series or auto, not \"" + EchoedText(argument) + "\""};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    form.ModelCommand(*model);
    return {};
  }
  if (word == "average") {
    if (argument.empty())
      return {TConsoleOutcome::coDone, "average " + AverageName(form.Meter().Average).Str()};
    // The test below asks whether a value is present, not whether it is nonzero, so a setting of 0
    // is passed on.
    const std::optional<int> setting = AverageNamed(Lower(argument));
    if (!setting)
      return {TConsoleOutcome::coRefused,
              "average: a count from 1 to " + std::to_string(LargestAverage) +
                  ", auto or off, not \"" + EchoedText(argument) + "\""};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    form.AverageCommand(*setting);
    return {};
  }
  if (word == "frequency") {
    if (argument.empty())
      return {TConsoleOutcome::coDone,
              "frequency " + FrequencyChoiceText(form.Meter().FrequencyChoice)};
    const std::string asked = Lower(argument);
    const std::optional<TFrequencyChoice> choice = ReadFrequencyChoice(asked);
    if (!choice)
      return {TConsoleOutcome::coRefused, "frequency needs " + FrequencyChoiceRefusal(asked) +
                                              ", not \"" + EchoedText(argument) + "\""};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    // The form may turn down a valid choice; CalPhase is read only then, to name a running
    // calibration as the reason.
    if (!form.TestFrequencyCommand(*choice))
      return {TConsoleOutcome::coNotNow, form.Meter().CalPhase != 0
                                             ? "frequency is not available during a calibration"
                                             : "frequency is not available now"};
    return {};
  }
  // Only the form with an argument is handled here. A bare "calibrate" goes on to the table and
  // presses CalLabel.
  if (word == "calibrate" && !argument.empty()) {
    if (!IsWord(argument, "cancel"))
      return {TConsoleOutcome::coRefused,
              "calibrate: cancel or nothing, not \"" + EchoedText(argument) + "\""};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    if (!form.CancelCalibration())
      return {TConsoleOutcome::coNotNow, "calibrate cancel: no calibration runs"};
    return {};
  }
  if (word == "reference") {
    if (argument.empty())
      return {TConsoleOutcome::coDone,
              "reference " + SignificantText(form.Meter().ReferenceResistance, 6) + " ohm"};
    const std::optional<double> ohms = ParseQuantity(argument);
    // Written as !(x > 0) so that NaN is refused along with 0 and negative values; infinity passes
    // that test and is caught by isfinite.
    if (!ohms || !(*ohms > 0.0) || !std::isfinite(*ohms))
      return {TConsoleOutcome::coRefused, "reference: a resistance in ohms greater than 0, not \"" +
                                              EchoedText(argument) + "\""};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    form.ReferenceCommand(*ohms);
    return {};
  }
  if (word == "relative" || word == "hold") {
    if (!argument.empty()) return {TConsoleOutcome::coRefused, word + " takes no argument"};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    if (word == "hold") {
      form.HoldCommand();
      return {};
    }
    // Unlike hold, this can fail, and the reply then says that no value is shown.
    if (!form.ResultShapeClick())
      return {TConsoleOutcome::coNotNow, "relative is not available now: no value shown"};
    return {};
  }

  // Rows marked caRun are skipped, so "sweep 20:20000" is answered as unknown here although the
  // help lists it; whoever offers those words has to act on them before calling this.
  const auto* command = std::ranges::find_if(Commands, [&](const TConsoleCommandInfo& c) {
    return c.Action != TConsoleAction::caRun && c.Word() == word;
  });
  if (command == std::end(Commands)) {
    if (word.empty()) return {TConsoleOutcome::coUnknown, "no command given"};
    return {TConsoleOutcome::coUnknown, "unknown command: " + EchoedText(split.Word)};
  }

  switch (command->Action) {
    case TConsoleAction::caPart: {
      if (argument.empty())
        return {TConsoleOutcome::coRefused, "dut: name the component, e.g. dut 100nF"};
      std::string error;
      // The component text is passed on in its original case. It goes to the active test circuit,
      // not the form, so no open window is required; error is used only when the call returns
      // false.
      if (!ActiveTestCircuit().SetTestComponent(argument, error))
        return {TConsoleOutcome::coRefused, "dut: " + error};
      return {};
    }
    case TConsoleAction::caQuit:
      if (!argument.empty()) return {TConsoleOutcome::coRefused, word + " takes no argument"};
      if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is already closed"};
      form.Close();
      return {};
    case TConsoleAction::caClick: {
      if (!argument.empty()) return {TConsoleOutcome::coRefused, word + " takes no argument"};
      // Target is called only for caClick rows, the ones that supply it. Press then makes its own
      // check for a closed form.
      const TConsoleTarget target = command->Target(form);
      return Press(form, target.Control, target.Event, word);
    }
    // The search has already excluded caRun, and the caReading words with a branch above have
    // returned, so only a caReading row lacking a branch would arrive here.
    case TConsoleAction::caRun:
    case TConsoleAction::caReading:
      break;
  }
  return {TConsoleOutcome::coUnknown, "unknown command: " + EchoedText(split.Word)};
}
