// The console's commands: the click they stand for, or nothing where that
// click could not happen.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "WindowTestSupport.h"
#include "commands/ConsoleCommands.h"
#include "engine/Averaging.h"

namespace {

using namespace wintest;

// A form started on a card with good lines, for each test here. Run hands a line straight to
// RunConsoleCommand, with no input stream or run control between, so a test sees the bare reply
// and can compare it with the state the line left.
class Console : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    // The lines go onto the card before Start, so that the form finds them when it comes up.
    AddGoodLines();
    Form = &Start();
  }
  TConsoleReply Run(std::string_view line) { return RunConsoleCommand(*Form, line); }
  // Null until SetUp has run; it points at the form Start returned, and the fixture never deletes
  // it.
  TMainForm* Form = nullptr;
};

// One row of the table: a state to bring about, a command, and whether the command may act in that
// state. Name becomes the suffix of the test's name, so it has to be unique and made of letters
// and digits.
struct AvailabilityCase {
  const char* Name;
  const char* Command;
  std::function<void(TMainForm&)> Prepare;
  bool Available;
  // Left empty in the rows that are not available. Calling an empty std::function throws, so the
  // test asks Done only where Available is true.
  std::function<bool(const TMainForm&)> Done;  // what the click did
};

class Availability : public Console, public ::testing::WithParamInterface<AvailabilityCase> {};

// Each row is held to one of two outcomes. An available command replies coDone with no message and
// Done finds its effect; an unavailable one replies coNotNow, says so, and leaves the form and the
// card as they were.
TEST_P(Availability, ACommandDoesWhatItsClickWouldOrNothing) {
  const AvailabilityCase& c = GetParam();
  c.Prepare(*Form);
  // Taken after Prepare, so that the clicks which set up the state do not count as changes made by
  // the command.
  const TFormSnapshot before = Snapshot(*Form, Card);
  const TConsoleReply reply = Run(c.Command);
  if (c.Available) {
    EXPECT_EQ(reply.Outcome, TConsoleOutcome::coDone) << reply.Message;
    EXPECT_TRUE(reply.Message.empty());
    EXPECT_TRUE(c.Done(*Form));
  } else {
    EXPECT_EQ(reply.Outcome, TConsoleOutcome::coNotNow);
    // Built from the row's own text, which therefore has to be the bare command word: a line with
    // an argument gets other wording, as "calibrate cancel" does further down.
    EXPECT_EQ(reply.Message, std::string(c.Command) + " is not available now");
    EXPECT_EQ(Snapshot(*Form, Card), before);
  }
}

void Nothing(TMainForm&) {}
void Reading(TMainForm& f) { WindowTest::ShowAReading(f); }
// The double click toggles: on a fresh form it opens the panel, and a second one closes it again.
void Panel(TMainForm& f) { f.OrskImageDblClick(); }
// The panel has to be opened first, since level is not available while it is closed.
void FixedLevel(TMainForm& f) {
  f.OrskImageDblClick();
  f.LevelLabelClick();
}
// The reading comes first, so that the letters had been available and it is the failure alone that
// takes them away.
void Failed(TMainForm& f) {
  WindowTest::ShowAReading(f);
  f.ShowSoundcardError("recording stopped");
}

// Most commands have a row where they act and one where they must not, with the two states as
// close as possible. A new row needs Done when Available is true and {} when it is false.
INSTANTIATE_TEST_SUITE_P(
    Table, Availability,
    ::testing::Values(
        AvailabilityCase{"CalibrateBeforeTheFirstResult", "calibrate", Nothing, false, {}},
        AvailabilityCase{"Calibrate", "calibrate", Reading, true,
                         [](const TMainForm&) { return MeterState.CalPhase == 1; }},
        AvailabilityCase{"CalibrateDuringAStep",
                         "calibrate",
                         [](TMainForm& f) {
                           // With a reading shown, the first click moves CalPhase from 0 to 1,
                           // where the calibration waits, and the second to 2, where the step
                           // runs. Only in that running step is a further click refused.
                           Reading(f);
                           f.CalLabelClick();
                           f.CalLabelClick();
                         },
                         false,
                         {}},
        AvailabilityCase{"R", "r", Reading, true,
                         [](const TMainForm&) { return MeterState.Mode == 'R'; }},
        AvailabilityCase{"L", "l", Reading, true,
                         [](const TMainForm&) { return MeterState.Mode == 'L'; }},
        AvailabilityCase{"CAfterL", "c",
                         [](TMainForm& f) {
                           // The meter starts in mode C, so without this detour through L the
                           // check for 'C' would hold even if the command did nothing.
                           Reading(f);
                           f.LLabelClick();
                         },
                         true, [](const TMainForm&) { return MeterState.Mode == 'C'; }},
        AvailabilityCase{"LetterAfterAFailure", "l", Failed, false, {}},
        AvailabilityCase{"LevelWithThePanelClosed", "level", Nothing, false, {}},
        AvailabilityCase{"Level", "level", Panel, true,
                         [](const TMainForm&) { return MeterState.FixedLevelMode; }},
        AvailabilityCase{"LevelAfterAFailure", "level",
                         [](TMainForm& f) {
                           // The panel is opened after the failure: level needs the panel, not a
                           // working card.
                           Failed(f);
                           Panel(f);
                         },
                         true, [](const TMainForm&) { return MeterState.FixedLevelMode; }},
        AvailabilityCase{"FreqWithoutFixedLevel", "freq", Panel, false, {}},
        AvailabilityCase{"Freq", "freq", FixedLevel, true,
                         [](const TMainForm& f) { return f.ToneGen.Frequency() == 11025; }},
        AvailabilityCase{"FreqWithThePanelClosed",
                         "freq",
                         [](TMainForm& f) {
                           // FixedLevel leaves the panel open with freq available; the second
                           // double click closes the panel, and freq goes with it.
                           FixedLevel(f);
                           f.OrskImageDblClick();
                         },
                         false,
                         {}},
        AvailabilityCase{"Diagnostics", "diagnostics", Nothing, true,
                         [](const TMainForm& f) { return f.ClientHeight() == 176; }},
        AvailabilityCase{"DiagnosticsAfterAFailure", "diagnostics", Failed, true,
                         [](const TMainForm& f) { return f.ClientHeight() == 176; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Console, HelpAsksTheHelpEngine) {
  EXPECT_EQ(Run("help").Outcome, TConsoleOutcome::coDone);
  // An ASSERT, because the two lines below index the list and must not run on a shorter one.
  ASSERT_EQ(HelpRequests.size(), 2u);
  EXPECT_EQ(HelpRequests[0].Command, HELP_CONTENTS);
  EXPECT_EQ(HelpRequests[1].Command, HELP_COMMAND);
}

TEST_F(Console, QuitClosesTheWindowAndPutsTheCardBack) {
  // The speakers start unmuted, so a mute found after quit can only have been put back by closing.
  ASSERT_EQ(Card->Line(SpeakersLine).Mute, 0u);
  EXPECT_EQ(Run("quit").Outcome, TConsoleOutcome::coDone);
  EXPECT_TRUE(Form->Closed());
  EXPECT_TRUE(Application.Terminated());
  EXPECT_NE(Card->Line(SpeakersLine).Mute, 0u) << "FormClose ran";
  EXPECT_EQ(Run("quit").Outcome, TConsoleOutcome::coNotNow);
  EXPECT_EQ(Run("diagnostics").Outcome, TConsoleOutcome::coNotNow)
      << "nothing clicks a closed window";
}

// Blanks around a line and the case of its letters do not matter, but a word must match whole:
// "rc" is neither r nor c. The reading is shown first so that r has something to act on.
TEST_F(Console, LinesAreReadForgivinglyButNotGuessed) {
  ShowAReading(*Form);
  struct Case {
    const char* Line;
    TConsoleOutcome Outcome;
    const char* Message;
  };
  const Case cases[] = {
      {"  R  ", TConsoleOutcome::coDone, ""},
      {"Diagnostics\n", TConsoleOutcome::coDone, ""},
      {"", TConsoleOutcome::coUnknown, "no command given"},
      {"   ", TConsoleOutcome::coUnknown, "no command given"},
      {"measure", TConsoleOutcome::coUnknown, "unknown command: measure"},
      {"rc", TConsoleOutcome::coUnknown, "unknown command: rc"},
      {"r 5", TConsoleOutcome::coRefused, "r takes no argument"},
      {"quit now", TConsoleOutcome::coRefused, "quit takes no argument"},
      {"dut", TConsoleOutcome::coRefused, "dut: name the component, e.g. dut 100nF"},
      {"dut 100n", TConsoleOutcome::coRefused,
       "dut: this sound card has no simulated test circuit"},
  };
  for (const Case& c : cases) {
    const TConsoleReply reply = Run(c.Line);
    EXPECT_EQ(reply.Outcome, c.Outcome) << '"' << c.Line << '"';
    EXPECT_EQ(reply.Message, c.Message) << '"' << c.Line << '"';
  }
  // The state left by the two accepted lines: "R" set the mode and "Diagnostics" the height. A
  // "rc" taken as c, or a "quit now" taken as quit, would show here.
  EXPECT_EQ(MeterState.Mode, 'R');
  EXPECT_EQ(Form->ClientHeight(), 176);
  EXPECT_FALSE(Form->Closed());
}

// The rows share one MeterState and run in order, so each starts from the setting the row before
// it left. Setting is the value expected after the line; in a refused row it repeats the earlier
// value, as "average 0" leaves AverageAuto standing.
TEST_F(Console, AverageIsSetSaidOrRefused) {
  const struct {
    const char* Line;
    TConsoleOutcome Outcome;
    std::string Message;
    int Setting;
  } cases[] = {
      {"average", TConsoleOutcome::coDone, "average off", AverageOff},
      {"average 8", TConsoleOutcome::coDone, "", 8},
      {"average", TConsoleOutcome::coDone, "average 8", 8},
      {"AVERAGE Auto", TConsoleOutcome::coDone, "", AverageAuto},
      {"average", TConsoleOutcome::coDone, "average auto", AverageAuto},
      {"average 0", TConsoleOutcome::coRefused,
       "average: a count from 1 to 100, auto or off, not \"0\"", AverageAuto},
      {"average 2.5", TConsoleOutcome::coRefused,
       "average: a count from 1 to 100, auto or off, not \"2.5\"", AverageAuto},
      {"average 101", TConsoleOutcome::coRefused,
       "average: a count from 1 to 100, auto or off, not \"101\"", AverageAuto},
      {"average 1", TConsoleOutcome::coDone, "", AverageOff},
      {"average 16", TConsoleOutcome::coDone, "", 16},
      {"average off", TConsoleOutcome::coDone, "", AverageOff},
  };
  // A count of 1 is accepted but stored as AverageOff, while 8 and 16 are stored as they are; 0
  // and 101 lie just outside the range and 2.5 is not a whole count.
  for (const auto& c : cases) {
    const TConsoleReply reply = Run(c.Line);
    EXPECT_EQ(reply.Outcome, c.Outcome) << c.Line;
    EXPECT_EQ(reply.Message, c.Message) << c.Line;
    EXPECT_EQ(MeterState.Average, c.Setting) << c.Line;
  }
}

TEST_F(Console, CalibrateCancelGivesUpTheCalibrationThatRuns) {
  ShowAReading(*Form);
  struct Case {
    const char* Line;
    TConsoleOutcome Outcome;
    const char* Message;
    int CalPhase;  // after the line
  };
  // The order matters, as every row starts in the phase the last one left: 0, 1, 1, 2, 0. The
  // refused "calibrate now" must not count as a click, or the next line would find phase 2 already
  // reached.
  const Case cases[] = {
      {"calibrate cancel", TConsoleOutcome::coNotNow, "calibrate cancel: no calibration runs", 0},
      {"calibrate", TConsoleOutcome::coDone, "", 1},
      {"calibrate now", TConsoleOutcome::coRefused, "calibrate: cancel or nothing, not \"now\"", 1},
      {"calibrate", TConsoleOutcome::coDone, "", 2},
      {"Calibrate  CANCEL ", TConsoleOutcome::coDone, "", 0},
  };
  for (const Case& c : cases) {
    const TConsoleReply reply = Run(c.Line);
    EXPECT_EQ(reply.Outcome, c.Outcome) << c.Line;
    EXPECT_EQ(reply.Message, c.Message) << c.Line;
    EXPECT_EQ(MeterState.CalPhase, c.CalPhase) << c.Line;
  }
  // Beyond the phase, the cancel has to restore what the calibration took over: the button's
  // caption and the tone.
  EXPECT_EQ(Form->InfoLabel.Caption(), "calibration cancelled");
  EXPECT_EQ(Form->CalLabel.Caption(), "calibrate");
  EXPECT_EQ(Form->ToneGen.Frequency(), 980) << "measuring goes on at the mode's tone";
}

// Rows build on each other: 10000 ohm at the start, then 100, then 4700 from "4k7", where the k
// stands for the decimal point. Every refused row must leave 4700.
TEST_F(Console, ReferenceIsSetSaidOrRefused) {
  const struct {
    const char* Line;
    TConsoleOutcome Outcome;
    std::string Message;
    double Ohms;
  } cases[] = {
      {"reference", TConsoleOutcome::coDone, "reference 10000 ohm", 10000.0},
      {"reference 100", TConsoleOutcome::coDone, "", 100.0},
      {"reference", TConsoleOutcome::coDone, "reference 100 ohm", 100.0},
      {"REFERENCE 4k7", TConsoleOutcome::coDone, "", 4700.0},
      {"reference 0", TConsoleOutcome::coRefused,
       "reference: a resistance in ohms greater than 0, not \"0\"", 4700.0},
      {"reference -5", TConsoleOutcome::coRefused,
       "reference: a resistance in ohms greater than 0, not \"-5\"", 4700.0},
      {"reference lots", TConsoleOutcome::coRefused,
       "reference: a resistance in ohms greater than 0, not \"lots\"", 4700.0},
      {"reference 1e999", TConsoleOutcome::coRefused,
       "reference: a resistance in ohms greater than 0, not \"1e999\"", 4700.0},
  };
  // "1e999" is well formed but too large for a double, so it is refused like a word instead of
  // being stored as infinity.
  for (const auto& c : cases) {
    const TConsoleReply reply = Run(c.Line);
    EXPECT_EQ(reply.Outcome, c.Outcome) << c.Line;
    EXPECT_EQ(reply.Message, c.Message) << c.Line;
    EXPECT_DOUBLE_EQ(MeterState.ReferenceResistance, c.Ohms) << c.Line;
  }
}

// The whole list is joined in table order, so a command added, renamed or moved needs this text
// changed with it.
TEST(ConsoleCommandList, NamesEveryCommand) {
  std::string names;
  for (const auto& c : ConsoleCommandList()) names += std::string(c.Name) + ";";
  EXPECT_EQ(names,
            "calibrate [cancel];r;c;l;level;freq;diagnostics;model [parallel|series|auto];"
            "frequency [HZ|auto|default];reference [OHMS];relative;hold;average [N|auto|off];"
            "help;quit;dut TEXT;log FILE.csv;sweep [FROM:TO[:POINTS]];stop;fit [auto|MODEL];wait N;"
            "wait-for TEXT;");
}

// The help is written from the same table the commands are read from: a
// command cannot be listed without being taken, nor taken without a line.
TEST(ConsoleCommandList, WritesTheHelpOneLineACommand) {
  const std::string help = ConsoleCommandsText();
  std::size_t lines = 0;
  for (const auto& c : ConsoleCommandList()) {
    const std::string name = c.Name;
    // The blanks on both sides keep a short name from matching inside a longer one: "  r " is not
    // found in the line for reference.
    EXPECT_NE(help.find("  " + name + " "), std::string::npos) << name;
    EXPECT_NE(help.find(std::string(c.Meaning) + "\n"), std::string::npos) << name;
    // For "calibrate [cancel]" the word ends at the blank; for "r" find returns npos and substr
    // takes the whole name.
    EXPECT_EQ(c.Word(), name.substr(0, name.find(' ')));
    // A click needs a target to click, and an action of another kind must not carry one.
    EXPECT_EQ(c.Action == TConsoleAction::caClick, c.Target != nullptr) << name;
    ++lines;
  }
  EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(help, '\n')), lines);
}

// The test frequency as --frequency takes it, while measuring; a calibration
// keeps to its own frequencies and refuses it until it is done.
TEST_F(Console, FrequencyChangesTheToneAsTheOptionWould) {
  ShowAReading(*Form);
  // A null Message stands for a refusal whose full wording an earlier row has checked; only the
  // range is then looked for. Tone is what the generator plays after the line, so refused rows
  // repeat 1500, and auto goes on from the 20 Hz it found.
  const struct {
    const char* Line;
    TConsoleOutcome Outcome;
    const char* Message;
    int Tone;
  } cases[] = {
      {"frequency", TConsoleOutcome::coDone,
       "frequency default (980 Hz for R and C, 11025 Hz for L)", 980},
      {"frequency 100", TConsoleOutcome::coDone, "", 100},
      {"Frequency  20 ", TConsoleOutcome::coDone, "", 20},
      {"frequency", TConsoleOutcome::coDone, "frequency 20 Hz", 20},
      {"frequency 1.5k", TConsoleOutcome::coDone, "", 1500},
      {"frequency 1000.5", TConsoleOutcome::coRefused,
       "frequency needs a whole number of hertz from 20 Hz to 20 kHz, such as 120, 1k or 2.5k, "
       "or auto, or default, not \"1000.5\"",
       1500},
      {"frequency 10", TConsoleOutcome::coRefused, nullptr, 1500},
      {"frequency 22050", TConsoleOutcome::coRefused, nullptr, 1500},
      {"frequency loud", TConsoleOutcome::coRefused, nullptr, 1500},
      {"frequency 20", TConsoleOutcome::coDone, "", 20},
      {"frequency AUTO", TConsoleOutcome::coDone, "", 20},
      {"frequency", TConsoleOutcome::coDone, "frequency auto (20 Hz now)", 20},
      {"frequency default", TConsoleOutcome::coDone, "", 980},
  };
  for (const auto& c : cases) {
    const TConsoleReply reply = Run(c.Line);
    EXPECT_EQ(reply.Outcome, c.Outcome) << c.Line;
    if (c.Message != nullptr)
      EXPECT_EQ(reply.Message, c.Message) << c.Line;
    else
      EXPECT_NE(reply.Message.find("from 20 Hz to 20 kHz"), std::string::npos) << c.Line;
    EXPECT_EQ(Form->ToneGen.Frequency(), c.Tone) << c.Line;
  }
  ShowAReading(*Form);  // the calibrate button comes back with it
  EXPECT_EQ(Run("calibrate").Outcome, TConsoleOutcome::coDone);
  const TConsoleReply during = Run("frequency 100");
  EXPECT_EQ(during.Outcome, TConsoleOutcome::coNotNow);
  EXPECT_EQ(during.Message, "frequency is not available during a calibration");
  // The last accepted line was "frequency default", so an untouched choice equals a freshly made
  // one; the refused 100 must not be kept for later.
  EXPECT_EQ(MeterState.FrequencyChoice, TFrequencyChoice{});
}

// Only setting the frequency needs the card: the bare word still answers with the present choice.
TEST_F(Console, FrequencyIsNotAvailableAfterTheCardFailed) {
  Form->ShowSoundcardError("recording stopped");
  const TConsoleReply reply = Run("frequency 100");
  EXPECT_EQ(reply.Outcome, TConsoleOutcome::coNotNow);
  EXPECT_EQ(reply.Message, "frequency is not available now");
  EXPECT_EQ(Run("frequency").Message, "frequency default (980 Hz for R and C, 11025 Hz for L)");
}

// These words stand in the command list, yet RunConsoleCommand does not take them. The caller that
// steers the run has to handle them before passing a line on.
TEST_F(Console, TheRunsOwnCommandsAreNotTheMeters) {
  for (const char* line : {"wait 3", "wait-for done", "sweep", "stop"}) {
    const TConsoleReply reply = Run(line);
    EXPECT_EQ(reply.Outcome, TConsoleOutcome::coUnknown) << line;
  }
}

}  // namespace
