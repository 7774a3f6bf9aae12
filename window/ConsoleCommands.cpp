/*
 * Turns one typed line into an action on the meter window and a reply. RunConsoleCommand splits
 * off the first word, handles dut, model, relative, hold and quit in branches of their own, and
 * looks the rest up in a table of controls. Those go through Press, which fires the control's
 * handler only if a pointer at its middle would hit it. The order of the checks matters: a wrong
 * argument is reported before a closed window or a control out of reach.
 */
#include "window/ConsoleCommands.h"

#include <algorithm>
#include <cctype>

#include "engine/MeterState.h"
#include "engine/ReadingCommands.h"
#include "platform/sound/SoundSystem.h"

namespace {

// This table only feeds ConsoleCommandList; a new command also needs its branch or its click entry
// in RunConsoleCommand.
constexpr TConsoleCommandInfo Commands[] = {
    {"calibrate", "calibrate, or continue a calibration"},
    {"r", "measure resistance"},
    {"c", "measure capacitance"},
    {"l", "measure inductance"},
    {"level", "fixed output level on / stop (diagnostics panel)"},
    {"freq", "the other test frequency at fixed level (diagnostics panel)"},
    {"diagnostics", "diagnostics panel on / off"},
    {"model [parallel|series|auto]", "the equivalent circuit of the value; alone: say which"},
    {"relative", "the value shown becomes the reference (click on the display); again: off"},
    {"hold", "freeze the display; again: go on"},
    {"help", "the help file"},
    {"quit", "close the meter"},
    {"dut TEXT", "put another component between the terminals, e.g. dut 100nF||22k"},
};

// The result points into the caller's characters, so it lives no longer than they do; a line of
// blanks gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for a negative char, hence the unsigned parameter.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Where a pointer would be put to hit the control: its middle.
bool Reachable(const TForm& form, const TControl& control) {
  if (form.Closed()) return false;
  // Compared by address, so the form's answer must be this very control.
  return form.ControlAt(control.Left() + control.Width() / 2,
                        control.Top() + control.Height() / 2) == &control;
}

TConsoleReply Press(const TForm& form, const TControl& control, const TNotifyEvent& event,
                    std::string_view name) {
  // A control without a handler counts as not available, so an empty event is never called.
  if (!Reachable(form, control) || !event)
    return {TConsoleOutcome::coNotNow, std::string(name) + " is not available now"};
  event();
  return {};
}

}  // namespace

std::span<const TConsoleCommandInfo> ConsoleCommandList() { return Commands; }

TConsoleReply RunConsoleCommand(TMainForm& form, std::string_view line) {
  const std::string_view text = Trim(line);
  const auto space = text.find_first_of(" \t");
  // " DUT 100nF||22k " gives the word dut and the argument 100nF||22k. The argument keeps its
  // case, since m and M are different prefixes in a quantity.
  const std::string word = Lower(text.substr(0, space));
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view{} : Trim(text.substr(space));

  if (word == "dut") {
    if (argument.empty())
      return {TConsoleOutcome::coRefused, "dut: name the component, e.g. dut 100nF"};
    std::string error;
    if (!ActiveSoundSystem().SetTestComponent(argument, error))
      return {TConsoleOutcome::coRefused, "dut: " + error};
    return {};
  }

  if (word == "model") {
    // Asking for the current model works even when the window is closed; this reply is coDone and
    // still carries a message.
    if (argument.empty())
      return {TConsoleOutcome::coDone, "model " + std::string(ModelName(MeterState.Model))};
    const std::optional<char> model = ModelNamed(Lower(argument));
    if (!model)
      return {TConsoleOutcome::coRefused,
              "model: parallel, series or auto, not \"" + std::string(argument) + "\""};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    form.ModelCommand(*model);
    return {};
  }
  if (word == "relative" || word == "hold") {
    if (!argument.empty()) return {TConsoleOutcome::coRefused, word + " takes no argument"};
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is closed"};
    if (word == "hold") {
      form.HoldCommand();
      return {};
    }
    if (!form.ResultShapeClick())
      return {TConsoleOutcome::coNotNow, "relative is not available now: no value shown"};
    return {};
  }

  struct TClick {
    const char* Word;
    const TControl& Control;
    const TNotifyEvent& Event;
  };
  // Built anew on each call because the entries refer to this form's controls and to their
  // handlers as they are now. The emblem is the one entry that uses the double click.
  const TClick clicks[] = {
      {"calibrate", form.CalLabel, form.CalLabel.OnClick},
      {"r", form.RLabel, form.RLabel.OnClick},
      {"c", form.CLabel, form.CLabel.OnClick},
      {"l", form.LLabel, form.LLabel.OnClick},
      {"level", form.LevelLabel, form.LevelLabel.OnClick},
      {"freq", form.FreqLabel, form.FreqLabel.OnClick},
      {"diagnostics", form.OrskImage, form.OrskImage.OnDblClick},
      {"help", form.HelpLabel, form.HelpLabel.OnClick},
  };
  // word is a std::string, so this compares characters, not pointers.
  const auto click = std::ranges::find_if(clicks, [&](const TClick& c) { return word == c.Word; });
  const bool quit = word == "quit";
  // An unknown word is reported before its argument is looked at, and is quoted as typed rather
  // than in lower case.
  if (click == std::end(clicks) && !quit) {
    if (word.empty()) return {TConsoleOutcome::coUnknown, "no command given"};
    return {TConsoleOutcome::coUnknown, "unknown command: " + std::string(text.substr(0, space))};
  }
  if (!argument.empty()) return {TConsoleOutcome::coRefused, word + " takes no argument"};

  if (quit) {
    if (form.Closed()) return {TConsoleOutcome::coNotNow, "the meter is already closed"};
    form.Close();
    return {};
  }
  return Press(form, click->Control, click->Event, word);
}
