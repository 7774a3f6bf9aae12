// The meter's commands and start-up as the engine carries them out: what each
// leaves in the meter state and the display, and what it asks of the tone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/Evaluation.h"
#include "engine/MeasurementCycle.h"
#include "engine/Version.h"

namespace {

// Runs the meter's commands directly on a state record and a display model, with no window, sound
// card or tone behind them. A test calls a command, then checks the TMeterStep it returns, the
// fields it left in State and the controls it left in Display. The frequency and level that are
// playing go in as an argument, so a test can claim any tone it needs. GoogleTest builds a new
// fixture object for a test, but within one test the calls build on each other, so their order
// matters.
class CommandsTest : public ::testing::Test {
 protected:
  TDisplayModel& D() { return Display; }
  // A meter that has shown a reading in mode C at 980 Hz.
  void ShowAReading() {
    // A started state still has buffers to pass over (5, as the test of the letters shows). The
    // count goes to 0 here so that a 3 or 5 seen later must come from the command under test.
    State->ResultShown = true;
    State->SkipBuffers = 0;
    Display.InfoLabel.Visible = false;
    Display.ExtraLabel.Visible = false;
    Display.ResultLabel.Visible = true;
    Display.ResultLabel.Caption = "100 nF";
    Display.CalLabel.Visible = true;
  }
  // The display as it stands now, for Unchanged to compare with.
  void WatchControls() { Watched = Display; }
  // Compares the display by value with the copy taken last, so WatchControls has to come after the
  // test's own set-up. It says nothing about State, whose fields need expectations of their own.
  bool Unchanged() const { return Display == Watched; }

  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
  TDisplayModel Watched;
};

// Two clicks lead into step 1: the first sets phase 1 and only shows the instruction, the second
// sets phase 2 and starts the work. Step 2 takes one click, in phase 3. What the engine does
// between the steps is written into the state by hand.
TEST_F(CommandsTest, CalibrateWalksThroughThePhasesTheUserClicks) {
  ShowAReading();
  TMeterState& s = *State;

  // An empty step is how a command says that it asks for nothing: no change of tone and no release
  // of the button.
  EXPECT_EQ(CalibrateCommand(s, D()), TMeterStep{}) << "the tone keeps playing unchanged";
  EXPECT_EQ(s.CalPhase, 1);
  EXPECT_EQ(s.CycleCount, CycleIdle);
  EXPECT_FALSE(s.ResultShown);
  EXPECT_FALSE(Display.ResultLabel.Visible);
  EXPECT_TRUE(Display.InfoLabel.Visible);
  EXPECT_EQ(Display.InfoLabel.Caption, "calibration step 1 : leave");
  EXPECT_TRUE(Display.ExtraLabel.Visible);
  EXPECT_EQ(Display.ExtraLabel.Caption, "connections open, click continue");
  EXPECT_EQ(Display.CalLabel.Caption, "continue");

  // Leftovers of an earlier run, put there so that the zeros expected below prove a reset and not
  // just an untouched start value.
  s.ProgressCount = 200;
  Display.ProgressBar.Position = 60;
  TMeterStep step = CalibrateCommand(s, D());
  EXPECT_EQ(step.Tone, TToneChange::Frequency(980)) << "the level is left to the search";
  EXPECT_TRUE(step.CalButtonReleased);
  EXPECT_EQ(s.CalPhase, 2);
  EXPECT_EQ(s.SkipBuffers, 5);
  EXPECT_EQ(s.CycleCount, 0);
  EXPECT_TRUE(s.AutoLevelActive);
  EXPECT_EQ(s.AutoLevelStep, 0);
  EXPECT_EQ(Display.InfoLabel.Caption, "calibration step 1 ...");
  EXPECT_FALSE(Display.ExtraLabel.Visible);
  EXPECT_FALSE(Display.CalLabel.Visible);
  EXPECT_EQ(s.ProgressCount, 0);
  // Compared without a tolerance, so the code must arrive at the same quotient, about 4.17. Step 2
  // below has 100.0 / 34, about 2.94, so the scale must be set anew for each step.
  EXPECT_EQ(s.ProgressScale, 100.0 / 24);
  EXPECT_EQ(Display.ProgressBar.Position, 0);
  EXPECT_TRUE(Display.ProgressBar.Visible);

  // The engine ends step 1 and asks for shorted terminals.
  s.CalPhase = 3;
  // The click for step 2 leaves the phase at 3. What shows that the step began is CycleCount going
  // from CycleIdle to 0, so it has to be idle before the click.
  s.CycleCount = CycleIdle;
  s.SkipBuffers = 0;
  s.AutoLevelActive = false;
  s.ProgressCount = 29;
  Display.CalLabel.Visible = true;
  Display.ExtraLabel.Visible = true;
  Display.ProgressBar.Visible = false;
  step = CalibrateCommand(s, D());
  EXPECT_EQ(step.Tone, TToneChange{}) << "step 2 begins at the frequency that plays";
  EXPECT_TRUE(step.CalButtonReleased);
  EXPECT_EQ(s.CalPhase, 3);
  EXPECT_EQ(s.CycleCount, 0);
  // Unlike step 1, which passes over 5 buffers and starts the level search, step 2 goes on with
  // the same tone, so there is no wait and no search.
  EXPECT_EQ(s.SkipBuffers, 0);
  EXPECT_FALSE(s.AutoLevelActive);
  EXPECT_EQ(Display.InfoLabel.Caption, "calibration step 2 ...");
  EXPECT_FALSE(Display.ExtraLabel.Visible);
  EXPECT_FALSE(Display.CalLabel.Visible);
  EXPECT_EQ(s.ProgressCount, 0);
  EXPECT_EQ(s.ProgressScale, 100.0 / 34);
  EXPECT_TRUE(Display.ProgressBar.Visible);
}

TEST_F(CommandsTest, CalibrateDoesNothingWhileAStepRuns) {
  // Phases 2 and 4 are the running ones; 1 and 3 wait for a click. A CycleCount of 3 stands for a
  // cycle under way, and a click that restarted the step would put it back to 0.
  for (std::uint8_t phase : {2, 4}) {
    State->CalPhase = phase;
    State->CycleCount = 3;
    WatchControls();
    EXPECT_EQ(CalibrateCommand(*State, D()), TMeterStep{});
    EXPECT_EQ(State->CalPhase, phase);
    EXPECT_EQ(State->CycleCount, 3);
    EXPECT_TRUE(Unchanged());
  }
}

// One click on a mode letter. Where Changes is false the test returns before it reads the dot, so
// those rows leave its position at 0.
struct ModeCase {
  const char* Name;
  char From;
  int Tone;  // the frequency playing before the click
  char Letter;
  bool Changes;  // Mode and dot move
  int NewTone;   // 0: the tone is not touched
  int DotLeft, DotTop;
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Modes : public CommandsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, MoveTheDotAndChangeTheToneOnlyWhenItsFrequencyDiffers) {
  const ModeCase& c = GetParam();
  TMeterState& s = *State;
  s.Mode = c.From;
  ShowAReading();
  Display.SelectShape = {331, 37};
  // Taken after the reading and the dot are in place, since anything set up later would count as a
  // change.
  if (!c.Changes) WatchControls();

  // The level of 77 goes in but must not come back: the expected change is a plain Frequency,
  // which leaves the level alone.
  const TMeterStep step = ModeCommand(s, D(), {c.Tone, 77}, c.Letter);
  EXPECT_EQ(step.Tone, c.NewTone == 0 ? TToneChange{} : TToneChange::Frequency(c.NewTone))
      << "the level stays as it is";
  // Holds for the rows without a change too, even for a letter that names no mode.
  EXPECT_EQ(s.CycleCount, CycleMeasuring);
  if (!c.Changes) {
    EXPECT_EQ(s.Mode, c.From);
    EXPECT_TRUE(Unchanged());
    return;
  }
  EXPECT_EQ(s.Mode, c.Letter);
  EXPECT_EQ(Display.SelectShape.Left, c.DotLeft);
  EXPECT_EQ(Display.SelectShape.Top, c.DotTop);
  // With the same tone the signal on the line does not change, so the old reading may stay until
  // the next one replaces it. With a new tone the reading is hidden and 3 buffers are passed over,
  // because what they hold may still belong to the change.
  if (c.NewTone == 0) {
    EXPECT_TRUE(s.ResultShown) << "the next result comes in the new quantity";
    EXPECT_TRUE(Display.ResultLabel.Visible);
    EXPECT_EQ(s.SkipBuffers, 0);
  } else {
    EXPECT_TRUE(Display.InfoLabel.Visible);
    EXPECT_EQ(Display.InfoLabel.Caption, "adjusting frequency");
    EXPECT_FALSE(Display.ResultLabel.Visible);
    EXPECT_FALSE(Display.CalLabel.Visible);
    EXPECT_EQ(s.SkipBuffers, 3);
    EXPECT_FALSE(s.ResultShown);
  }
}

// The tone depends on the new mode and on what plays, not on the old mode. From C to L at 980 Hz
// asks for 11025, but the same click with 11025 already playing gives 0, no change. The dot
// follows the letter: R at 325, 26, C at 331, 37 and L at 325, 48. The names end up in the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Modes,
    ::testing::Values(ModeCase{"CToC", 'C', 980, 'C', false, 0, 0, 0},
                      ModeCase{"CToR", 'C', 980, 'R', true, 0, 325, 26},
                      ModeCase{"RToC", 'R', 980, 'C', true, 0, 331, 37},
                      ModeCase{"CToL", 'C', 980, 'L', true, 11025, 325, 48},
                      ModeCase{"LToR", 'L', 11025, 'R', true, 980, 325, 26},
                      ModeCase{"LToL", 'L', 11025, 'L', false, 0, 0, 0},
                      // After fixed level's frequency toggle the tone may differ.
                      ModeCase{"RToCAt11025", 'R', 11025, 'C', true, 980, 331, 37},
                      ModeCase{"CToLAt11025", 'C', 11025, 'L', true, 0, 325, 48},
                      ModeCase{"NoSuchLetter", 'C', 980, 'X', false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandsTest, LettersDoNothingDuringACalibration) {
  // One snapshot serves all twelve calls, so a change made by any of them would still show at the
  // end. The letter L is the telling one: outside a calibration it would ask for 11025 Hz here.
  WatchControls();
  for (std::uint8_t phase : {1, 2, 3, 4}) {
    State->CalPhase = phase;
    for (char letter : {'R', 'C', 'L'})
      EXPECT_EQ(ModeCommand(*State, D(), {980, 64}, letter), TMeterStep{});
  }
  EXPECT_EQ(State->Mode, 'C');
  EXPECT_EQ(State->SkipBuffers, 5);
  EXPECT_TRUE(Unchanged());
}

TEST_F(CommandsTest, FixedLevelWithItsFrequencyToggleAndBack) {
  TMeterState& s = *State;
  // Mode L makes the two directions distinct: entering the fixed level must give 980 Hz although L
  // measures at 11025, and leaving it must give 11025 again.
  s.Mode = 'L';
  ShowAReading();
  Display.LevelLabel.Caption = "level 80 %";

  EXPECT_EQ(FixedLevelCommand(s, D()).Tone, TToneChange::FrequencyAtLevel(980, 80))
      << "low, whatever the mode";
  EXPECT_TRUE(s.FixedLevelMode);
  EXPECT_TRUE(Display.FreqLabel.Visible);
  EXPECT_TRUE(Display.FreqShape.Visible);
  EXPECT_EQ(Display.FreqLabel.Caption, "high freq.");
  EXPECT_FALSE(Display.ResultLabel.Visible);
  EXPECT_TRUE(Display.InfoLabel.Visible);
  EXPECT_TRUE(Display.ExtraLabel.Visible);
  EXPECT_FALSE(Display.ProgressBar.Visible);
  EXPECT_EQ(Display.LevelLabel.Caption, "stop");
  EXPECT_EQ(Display.InfoLabel.Caption, "fixed output level @ 980Hz");
  EXPECT_EQ(Display.ExtraLabel.Caption, "click on stop to measure");
  EXPECT_FALSE(Display.CalLabel.Visible);
  EXPECT_EQ(s.Mode, 'L');
  EXPECT_EQ(s.SkipBuffers, 0) << "no buffer is passed over at fixed level";

  // The label always names the frequency the next click selects.
  struct Toggle {
    // The next frequency follows from the one passed in as playing, so each row starts from the
    // Next of the row before it. With 980 playing, the click asks for 11025 and the label turns to
    // "low freq.", the way back.
    int Playing, Next;
    const char* Label;
  } toggles[] = {{980, 11025, "low freq."}, {11025, 980, "high freq."}, {980, 11025, "low freq."}};
  for (const Toggle& t : toggles) {
    EXPECT_EQ(FrequencyCommand(s, D(), {t.Playing, 80}).Tone,
              TToneChange::FrequencyAtLevel(t.Next, 80));
    EXPECT_EQ(Display.FreqLabel.Caption, t.Label);
    EXPECT_EQ(Display.InfoLabel.Caption, "fixed output level @ " + std::to_string(t.Next) + "Hz");
  }

  EXPECT_EQ(FixedLevelCommand(s, D()).Tone, TToneChange::FrequencyAtLevel(11025, 64))
      << "the frequency of mode L at the measuring level";
  EXPECT_FALSE(s.FixedLevelMode);
  EXPECT_FALSE(Display.FreqLabel.Visible);
  EXPECT_FALSE(Display.FreqShape.Visible);
  EXPECT_TRUE(Display.InfoLabel.Visible);
  EXPECT_FALSE(Display.ExtraLabel.Visible);
  EXPECT_FALSE(Display.ResultLabel.Visible);
  // Entering passed over no buffers, but leaving goes back to measuring with a new tone and level,
  // so 3 are passed over before a result counts.
  EXPECT_EQ(s.SkipBuffers, 3);
  EXPECT_FALSE(s.ResultShown);
  EXPECT_EQ(Display.InfoLabel.Caption, "adjusting frequency");
  EXPECT_EQ(Display.LevelLabel.Caption, "level 80 %");
  EXPECT_TRUE(Display.CalLabel.Visible);

  // The first call enters the fixed level again and its step is dropped; the second leaves it, now
  // with the frequency of mode R.
  s.Mode = 'R';
  FixedLevelCommand(s, D());
  EXPECT_EQ(FixedLevelCommand(s, D()).Tone, TToneChange::FrequencyAtLevel(980, 64));
}

TEST_F(CommandsTest, FixedLevelLeavesACalibrationStepAsItIs) {
  TMeterState& s = *State;
  // Two clicks bring the meter into the running step 1, phase 2 with CycleCount 0. The fixed level
  // then takes over the info text and hides the progress bar, but the phase and the count must
  // stay as they were.
  CalibrateCommand(s, D());
  CalibrateCommand(s, D());
  FixedLevelCommand(s, D());
  EXPECT_EQ(Display.InfoLabel.Caption, "fixed output level @ 980Hz");
  EXPECT_FALSE(Display.ProgressBar.Visible);
  EXPECT_EQ(s.CalPhase, 2);
  EXPECT_EQ(s.CycleCount, 0);
}

TEST_F(CommandsTest, TheDiagnosticsPanelTogglesAndTheWindowIsToldSo) {
  // Three calls show that the command flips the flag instead of setting it. PanelToggled is set on
  // closing as well as on opening, and the new position is read from DiagnosticsOpen.
  for (bool open : {true, false, true}) {
    const TMeterStep step = DiagnosticsCommand(*State, D());
    EXPECT_TRUE(step.PanelToggled);
    EXPECT_EQ(step.Tone, TToneChange{});
    EXPECT_EQ(State->DiagnosticsOpen, open);
  }
}

// ---- Start-up.

// Every scalar of the record, to compare two of them whole.
std::string Scalars(const TMeterState& s) {
  // The values become one line of text, separated by semicolons, so a single comparison covers
  // them and a failure prints both records side by side. Flags count as 0 or 1 and Mode as its
  // character code. A field added to the record takes part only once it is listed here.
  std::string text;
  for (double v : {double(s.AutoLevelActive),
                   double(s.ResultShown),
                   double(s.Calibrated),
                   double(s.DiagnosticsOpen),
                   double(s.FixedLevelMode),
                   double(s.SoundcardOk),
                   double(s.LevelLow),
                   double(s.LevelOverflow),
                   double(s.CalPhase),
                   double(s.AutoLevelStep),
                   double(s.ProgressCount),
                   double(s.DisplayCount),
                   double(s.Mode),
                   double(s.LowFrequency),
                   double(s.HighFrequency),
                   double(s.LevelVolume),
                   double(s.SkipBuffers),
                   double(s.CycleCount),
                   double(s.SampleRate),
                   double(s.BufferBytes),
                   double(s.PeakRight),
                   double(s.PeakLeft),
                   s.BinWidth,
                   s.OpenRp,
                   s.ShortRs,
                   s.StrayCapacitance,
                   s.StrayInductance,
                   s.ProgressScale})
    text += std::to_string(v) + ";";
  return text + s.VersionText;
}

TEST_F(CommandsTest, CreationAndAGoodStartGiveTheStartValues) {
  // Filled with values a start must not keep, so that the comparison at the end fails if the three
  // start-up calls leave one of them standing.
  auto messy = std::make_unique<TMeterState>();
  messy->Mode = 'L';
  messy->DiagnosticsOpen = messy->FixedLevelMode = messy->Calibrated = true;
  messy->ResultShown = messy->SoundcardOk = true;
  messy->DisplayCount = 7;
  messy->OpenRp = 5;
  messy->StrayInductance = 1;
  messy->SkipBuffers = 0;
  messy->CycleCount = CycleIdle;
  messy->AutoLevelActive = true;

  // Start-up runs in this order: CreateMeter, then TakeCaptureStart with the outcome of opening
  // the card, then StartMeasuring, which asks for the tone. SoundcardOk turns true in the second
  // call and not before.
  CreateMeter(*messy, D());
  EXPECT_FALSE(messy->SoundcardOk) << "until the capture started";
  EXPECT_EQ(messy->VersionText, std::string(VersionText));
  // This decimal has an exact binary form, so the plain comparison holds without a tolerance.
  EXPECT_EQ(messy->BinWidth, 2.691650390625);
  EXPECT_FALSE(Display.FreqLabel.Visible);
  EXPECT_FALSE(Display.FreqShape.Visible);
  EXPECT_FALSE(Display.CalLabel.Visible) << "shown again with the first result";
  EXPECT_EQ(messy->CycleCount, CycleIdle) << "measuring starts with the tone";

  TakeCaptureStart(*messy, D(), true);
  EXPECT_TRUE(messy->SoundcardOk);
  Display.ProgressBar.Visible = true;
  EXPECT_EQ(StartMeasuring(*messy, D()).Tone, TToneChange::Start(980, 64));
  EXPECT_EQ(Display.InfoLabel.Caption, "initialisation");
  EXPECT_FALSE(Display.ProgressBar.Visible);

  // The same record as the engine's own start values give, which the tests
  // and the benchmarks start from.
  auto started = std::make_unique<TMeterState>();
  ApplyStartValues(*started);
  // Set by hand because no capture is opened for this record; the other one got the flag from
  // TakeCaptureStart.
  started->SoundcardOk = true;
  EXPECT_EQ(Scalars(*messy), Scalars(*started));
}

TEST_F(CommandsTest, ASoundcardErrorLeavesThePassiveMeter) {
  State->SoundcardOk = true;
  // The bar and the labels are made visible first, so that finding them hidden afterwards is the
  // work of the call.
  Display.ProgressBar.Visible = true;
  for (TLabelModel* c : {&Display.CalLabel, &Display.RLabel, &Display.CLabel, &Display.LLabel})
    c->Visible = true;
  Display.ResultLabel.Visible = true;
  TakeCaptureStart(*State, D(), false);
  EXPECT_FALSE(State->SoundcardOk);
  EXPECT_EQ(Display.InfoLabel.Caption, "soundcard error :");
  EXPECT_EQ(Display.ExtraLabel.Caption, "failed to open soundcard");
  EXPECT_TRUE(Display.InfoLabel.Visible);
  EXPECT_TRUE(Display.ExtraLabel.Visible);
  EXPECT_FALSE(Display.ProgressBar.Visible);
  for (const TLabelModel* c :
       {&Display.CalLabel, &Display.RLabel, &Display.CLabel, &Display.LLabel})
    EXPECT_FALSE(c->Visible) << c - &Display.CalLabel;
  EXPECT_TRUE(Display.ResultLabel.Visible) << "a start-up failure shows no result anyway";

  // A recorder that stops while measuring takes the last reading with it.
  State->SoundcardOk = true;
  // The failed opening above cleared SoundcardOk, so it was set again to play a card that worked
  // until now. The two failures differ in the reading: TakeCaptureStart leaves ResultLabel alone,
  // while this call hides it.
  ShowRecordingStopped(*State, D());
  EXPECT_FALSE(State->SoundcardOk);
  EXPECT_FALSE(Display.ResultLabel.Visible);
  EXPECT_EQ(Display.ExtraLabel.Caption, "recording stopped");
}

// The values are replaced by each load, whatever the flag says, while Calibrated can only go from
// false to true. The three loads trace this: error, good, error give false, true, true.
TEST_F(CommandsTest, AStoredCalibrationLoadsWithOrWithoutErrors) {
  const TStrayValues stored{100000, 0.5, 2.5e-11, 1e-6};
  LoadStrayValues(*State, stored, false);
  EXPECT_EQ(StrayValues(*State), stored);
  EXPECT_FALSE(State->Calibrated) << "a file read with an error is no calibration";
  LoadStrayValues(*State, {}, true);
  EXPECT_EQ(StrayValues(*State), TStrayValues{});
  EXPECT_TRUE(State->Calibrated);
  LoadStrayValues(*State, stored, false);
  EXPECT_TRUE(State->Calibrated) << "loading never takes a calibration away";
}

}  // namespace

namespace {

// ---- The test frequency while measuring.

struct TFrequencyCommandCase {
  // Before is written straight into the state, Asked goes through the command, and After is what
  // must be stored. After differs from Asked when auto is chosen, because auto begins at the
  // frequency in use and not at the one in the request.
  const char* Name;
  char Mode;
  TFrequencyChoice Before;
  int Playing;  // the tone before the command
  TFrequencyChoice Asked;
  int NewTone;  // 0: the tone stays
  TFrequencyChoice After;
};

class FrequencyCommands : public CommandsTest,
                          public ::testing::WithParamInterface<TFrequencyCommandCase> {};

TEST_P(FrequencyCommands, MoveTheToneOnlyWhenTheModesFrequencyChanges) {
  const TFrequencyCommandCase& c = GetParam();
  ShowAReading();
  // Without a working card the command refuses with an empty optional, whatever else is set.
  State->SoundcardOk = true;
  State->Mode = c.Mode;
  State->FrequencyChoice = c.Before;
  const std::optional<TMeterStep> step =
      TestFrequencyCommand(*State, D(), {c.Playing, MeasuringLevel}, c.Asked);
  // An empty optional means refused, while an empty step means accepted with nothing to do. The
  // assertion ends the test on a refusal, before the lines below dereference the result.
  ASSERT_TRUE(step);
  EXPECT_EQ(State->FrequencyChoice, c.After);
  if (c.NewTone == 0) {
    EXPECT_EQ(*step, TMeterStep{});
    EXPECT_TRUE(Display.ResultLabel.Visible) << "the next result simply comes";
    EXPECT_EQ(State->SkipBuffers, 0);
    return;
  }
  EXPECT_EQ(step->Tone, TToneChange::Frequency(c.NewTone)) << "the level stays as it is";
  EXPECT_TRUE(Display.InfoLabel.Visible);
  EXPECT_EQ(Display.InfoLabel.Caption, "adjusting frequency");
  EXPECT_FALSE(Display.ResultLabel.Visible);
  EXPECT_FALSE(Display.CalLabel.Visible);
  EXPECT_EQ(State->SkipBuffers, CommandSkipBuffers);
  EXPECT_FALSE(State->ResultShown);
}

// Candidate and Votes keep their defaults in both helpers, so an expected Auto(210) also stands
// for an auto choice with no vote pending.
constexpr TFrequencyChoice Fixed(int hertz) { return {TFrequencyChoice::fcFixed, hertz}; }
constexpr TFrequencyChoice Auto(int hertz) { return {TFrequencyChoice::fcAuto, hertz}; }

// In mode L with 11025 Hz playing, a request for Auto(980) is stored as Auto(11025) and moves
// nothing. Going back to the default at 100 Hz gives 980 in mode C but 11025 in mode L. Fixed(980)
// while 980 plays is stored, yet asks for no tone.
INSTANTIATE_TEST_SUITE_P(
    Choices, FrequencyCommands,
    ::testing::Values(
        TFrequencyCommandCase{"FixedFromC", 'C', {}, 980, Fixed(100), 100, Fixed(100)},
        TFrequencyCommandCase{"FixedFromL", 'L', {}, 11025, Fixed(100), 100, Fixed(100)},
        TFrequencyCommandCase{"FixedAtTheOneThatPlays", 'R', {}, 980, Fixed(980), 0, Fixed(980)},
        TFrequencyCommandCase{"DefaultInC", 'C', Fixed(100), 100, {}, 980, {}},
        TFrequencyCommandCase{"DefaultInL", 'L', Fixed(100), 100, {}, 11025, {}},
        TFrequencyCommandCase{
            "AutoStartsWhereTheModeIs", 'L', {}, 11025, Auto(980), 0, Auto(11025)},
        TFrequencyCommandCase{"AutoFromFixed", 'C', Fixed(4410), 4410, Auto(980), 0, Auto(4410)},
        TFrequencyCommandCase{"FixedFromAuto", 'C', Auto(20), 20, Fixed(11025), 11025,
                              Fixed(11025)},
        TFrequencyCommandCase{"AutoForgetsItsVotes",
                              'C',
                              {TFrequencyChoice::fcAuto, 210, 20, 1},
                              210,
                              Auto(980),
                              0,
                              Auto(210)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandsTest, TheFrequencyCommandWaitsForACalibrationToEndAndNeedsACard) {
  for (std::uint8_t phase = 0; phase <= 4; ++phase) {
    State->CalPhase = phase;
    // Each pass has a single ground for refusal. In phase 0 no calibration runs but the card is
    // missing; in phases 1 to 4 the card is there and the calibration is what stands in the way.
    State->SoundcardOk = phase != 0;
    WatchControls();
    EXPECT_EQ(TestFrequencyCommand(*State, D(), {980, 64}, Fixed(100)), std::nullopt);
    EXPECT_EQ(State->FrequencyChoice, TFrequencyChoice{}) << int(phase);
    EXPECT_TRUE(Unchanged()) << int(phase);
  }
}

// A chosen frequency is every mode's: the letters no longer move the tone,
// and leaving the fixed level and a calibration come back to it, while the
// calibration itself keeps to 980 and 11025 Hz.
TEST_F(CommandsTest, AChosenFrequencyHoldsForEveryModeAndOutlivesFixedLevelAndCalibration) {
  TMeterState& s = *State;
  ShowAReading();
  s.SoundcardOk = true;
  s.FrequencyChoice = Fixed(100);
  // Mode L would normally want 11025 Hz. The empty step shows that the chosen 100, which already
  // plays, takes its place.
  EXPECT_EQ(ModeCommand(s, D(), {100, 64}, 'L'), TMeterStep{});
  EXPECT_EQ(ModeCommand(s, D(), {100, 64}, 'R'), TMeterStep{});

  s.FrequencyChoice = Auto(2205);
  // A vote half gathered in the old mode: one reading spoke for 20 Hz. The change of mode must
  // drop it, or a single reading of the new quantity could move the tone.
  s.FrequencyChoice.Candidate = 20;
  s.FrequencyChoice.Votes = 1;
  EXPECT_EQ(ModeCommand(s, D(), {2205, 64}, 'C'), TMeterStep{});
  EXPECT_EQ(s.FrequencyChoice, Auto(2205)) << "the new quantity is judged anew";

  EXPECT_EQ(FixedLevelCommand(s, D()).Tone, TToneChange::FrequencyAtLevel(980, FixedLevel));
  // The choice is accepted and stored during the fixed level but not played. It is heard on
  // leaving, when the next call asks for 4410 Hz at the measuring level.
  const std::optional<TMeterStep> atFixedLevel =
      TestFrequencyCommand(s, D(), {980, FixedLevel}, Fixed(4410));
  ASSERT_TRUE(atFixedLevel);
  EXPECT_EQ(*atFixedLevel, TMeterStep{}) << "the wiring check's tone stays";
  EXPECT_EQ(FixedLevelCommand(s, D()).Tone, TToneChange::FrequencyAtLevel(4410, MeasuringLevel));

  CalibrateCommand(s, D());
  EXPECT_EQ(CalibrateCommand(s, D()).Tone, TToneChange::Frequency(980));
  for (char mode : {'C', 'R', 'L'}) {
    s.Mode = mode;
    // Phase and count are set by hand to the closing cycle of the last calibration phase. That
    // cycle hands the tone back to the chosen 4410 Hz in each of the three modes.
    s.CalPhase = ThroughHighPhase;
    s.CycleCount = CycleClosing;
    EXPECT_EQ(RunMeasurementCycle(s, D(), {}).Tone, TToneChange::Frequency(4410)) << mode;
  }
  s.Mode = 'C';
  s.FrequencyChoice = {};
  EXPECT_EQ(StartMeasuring(s, D()).Tone, TToneChange::Start(980, MeasuringLevel));
  s.FrequencyChoice = Fixed(20);
  EXPECT_EQ(StartMeasuring(s, D()).Tone, TToneChange::Start(20, MeasuringLevel));
}

// ---- Auto in the measuring cycle: a reading of a 1 mF capacitor at 980 Hz,
// where it leaves almost nothing across itself.

TEvaluation MeasuredAt(std::complex<double> z, double hertz) {
  // Only impedance, frequency and noise are filled in; the rest of the evaluation keeps its
  // defaults.
  TEvaluation e;
  e.Zm = z;
  e.Frequency = hertz;
  e.Noise = 1e-4;
  return e;
}

TEST_F(CommandsTest, AutoMovesTheToneAfterTwoReadingsAndShowsAdjustingFrequency) {
  TMeterState& s = *State;
  ShowAReading();
  s.FrequencyChoice = Auto(980);
  // A capacitor's impedance is 1 / (2 pi f C), so 1 mF comes to about 0.16 ohm at 980 Hz and about
  // 8 ohm at 20 Hz. That is why auto heads for the low frequency.
  const TEvaluation reading = MeasuredAt(CapacitorImpedance(1e-3, 980), 980);
  TMeterStep step = RunMeasurementCycle(s, D(), reading);
  EXPECT_TRUE(step.HasReading()) << "the first reading shows";
  EXPECT_EQ(step.Tone, TToneChange{});
  // The first reading only gathers a vote and is still shown. The second agrees with it, so the
  // tone moves and the choice is stored as Auto(20), with the votes cleared.
  step = RunMeasurementCycle(s, D(), reading);
  EXPECT_FALSE(step.HasReading()) << "the reading at the old frequency is not shown";
  EXPECT_EQ(step.Tone, TToneChange::Frequency(20));
  EXPECT_EQ(Display.InfoLabel.Caption, "adjusting frequency");
  EXPECT_TRUE(Display.InfoLabel.Visible);
  EXPECT_FALSE(Display.ResultLabel.Visible);
  EXPECT_EQ(s.SkipBuffers, CommandSkipBuffers);
  EXPECT_EQ(s.FrequencyChoice, Auto(20));
  // At home: the readings show, the tone stays.
  for (int i = 0; i < 4; ++i) {
    // Four readings are twice what the move above took, so a wish to move on from 20 Hz would show
    // here.
    step = RunMeasurementCycle(s, D(), MeasuredAt(CapacitorImpedance(1e-3, 20), 20));
    EXPECT_TRUE(step.HasReading());
    EXPECT_EQ(step.Tone, TToneChange{});
  }
}

TEST_F(CommandsTest, AutoLeavesAHeldOrFixedDisplayAndTheOtherChoicesAlone) {
  const TEvaluation reading = MeasuredAt(CapacitorImpedance(1e-3, 980), 980);
  const struct {
    const char* Name;
    TFrequencyChoice Choice;
    bool Hold, FixedLevel;
  } cases[] = {{"held", Auto(980), true, false},
               {"fixed level", Auto(980), false, true},
               {"default", {}, false, false},
               {"fixed", Fixed(980), false, false}};
  for (const auto& c : cases) {
    // A fresh record for each case, so that neither the hold nor the fixed level carries over into
    // the next one.
    State = StartedMeterState();
    State->FrequencyChoice = c.Choice;
    State->Hold = c.Hold;
    State->FixedLevelMode = c.FixedLevel;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(RunMeasurementCycle(*State, D(), reading).Tone, TToneChange{}) << c.Name;
    EXPECT_EQ(State->FrequencyChoice, c.Choice) << c.Name;
  }
}

}  // namespace

namespace {

// Between a good opening of the card and the start, the command line's choice
// is kept for the start to play: nothing sounds yet, nothing is shown.
TEST_F(CommandsTest, AFrequencyChosenBeforeTheStartIsPlayedByTheStart) {
  TMeterState& s = *State;
  CreateMeter(s, D());
  TakeCaptureStart(s, D(), true);
  WatchControls();
  // Auto(980) is kept as asked here. In a running meter auto would take over the frequency in use,
  // but nothing plays yet.
  for (const TFrequencyChoice& choice : {Fixed(4410), Auto(980)}) {
    const std::optional<TMeterStep> step = TestFrequencyCommand(s, D(), {500, 64}, choice);
    ASSERT_TRUE(step);
    EXPECT_EQ(*step, TMeterStep{}) << "nothing plays yet";
    EXPECT_EQ(s.FrequencyChoice, choice);
    EXPECT_TRUE(Unchanged());
  }
  // Cleared so that the 4410 the start plays can only come from the command on the next line.
  s.FrequencyChoice = {};
  EXPECT_TRUE(TestFrequencyCommand(s, D(), {500, 64}, Fixed(4410)));
  EXPECT_EQ(StartMeasuring(s, D()).Tone, TToneChange::Start(4410, MeasuringLevel));

  // A card that did not open takes no choice, before the start as after it.
  CreateMeter(s, D());
  TakeCaptureStart(s, D(), false);
  EXPECT_EQ(TestFrequencyCommand(s, D(), {500, 64}, Fixed(4410)), std::nullopt);
  // The 4410 accepted earlier is gone as well, so setting the meter up again returns the choice to
  // its default.
  EXPECT_EQ(s.FrequencyChoice, TFrequencyChoice{});
}

TEST_F(CommandsTest, TheReferenceIsAnyResistorThereIs) {
  for (const double ohms : {1.0, 4700.0, 1e6}) EXPECT_TRUE(ReferenceCommand(*State, ohms)) << ohms;
  EXPECT_EQ(State->ReferenceResistance, 1e6);
  // Zero, a negative value, infinity and NaN are refused. NaN compares false with everything, so a
  // test for ohms <= 0 alone would let it through.
  for (const double ohms : {0.0, -10.0, HUGE_VAL, std::nan("")})
    EXPECT_FALSE(ReferenceCommand(*State, ohms)) << ohms;
  EXPECT_EQ(State->ReferenceResistance, 1e6) << "a refused value changes nothing";
}

// A sweep's point, and the way back: the tone moves, and the buffers that let
// the line settle pass first.
TEST_F(CommandsTest, TheToneForAnotherPartAndBackToTheModes) {
  TMeterState& s = *State;
  s.SkipBuffers = 0;
  EXPECT_EQ(ToneCommand(s, 1050), TMeterStep{TToneChange::Frequency(1050)});
  // A sweep's point waits StartSkipBuffers, while the way back to the mode's tone below waits
  // CommandSkipBuffers.
  EXPECT_EQ(s.SkipBuffers, StartSkipBuffers);
  // Between whole hertz the change carries the frequency itself; a sweep's
  // tone is read by the fit even at each mode's own frequency.
  EXPECT_EQ(ToneCommand(s, 21.45).Tone, TToneChange::ExactFrequency(21.45));
  // Value holds the whole hertz, 21, and Hertz the frequency itself, 21.45. Code that reads Value
  // alone would be off by 0.45 Hz.
  EXPECT_EQ(TToneChange::ExactFrequency(21.45).Value, 21);
  EXPECT_EQ(TToneChange::ExactFrequency(21.45).Hertz, 21.45);
  ToneCommand(s, 980);
  // The same 980 Hz is read by the fit after ToneCommand and without it after ModeToneCommand. Who
  // asked for the tone decides, not its frequency.
  EXPECT_TRUE(UsesFit(s, 980));
  for (const char mode : {'C', 'R', 'L'}) {
    s.Mode = mode;
    s.SkipBuffers = 0;
    EXPECT_EQ(ModeToneCommand(s).Tone,
              TToneChange::Frequency(mode == 'L' ? s.HighFrequency : s.LowFrequency))
        << mode;
    EXPECT_EQ(s.SkipBuffers, CommandSkipBuffers);
    EXPECT_FALSE(UsesFit(s, 980)) << mode;
  }
}

// A sweep's many tones at once: the wave itself goes to the tone generator,
// shared rather than copied, and no buffer is passed over (the sweep lets its
// own first second pass); the mode's tone comes back as after a point.
TEST_F(CommandsTest, AWaveOfManyTonesForAnotherPartAndBack) {
  TMeterState& s = *State;
  // Starts at 2 so that the 0 expected below shows the command clearing the count.
  s.SkipBuffers = 2;
  const auto wave =
      std::make_shared<const std::vector<double>>(std::vector<double>{0.0, 1.0, -1.0});
  const TMeterStep step = WaveToneCommand(s, wave);
  EXPECT_EQ(step.Tone.Kind, TToneChange::tcWave);
  // Shared pointers compare by address, so a copy with the same samples would fail here.
  EXPECT_EQ(step.Tone.Wave, wave);
  EXPECT_EQ(s.SkipBuffers, 0);
  EXPECT_TRUE(s.ToneForOthers);
  s.Mode = 'C';
  EXPECT_EQ(ModeToneCommand(s).Tone, TToneChange::Frequency(s.LowFrequency));
  // ToneForOthers marks a tone played for another part. ModeToneCommand has to clear it along with
  // bringing back the mode's tone.
  EXPECT_FALSE(s.ToneForOthers);
}

}  // namespace
