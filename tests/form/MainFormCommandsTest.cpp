// The user's commands on a started meter (scripted card): what each click
// leaves for the buffer handler, and where it does nothing at all.

#include <gtest/gtest.h>

#include <string>

#include "WindowTestSupport.h"

namespace {

using namespace wintest;

class Commands : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    AddGoodLines();
    Form = &Start();
    // A fatal failure in SetUp keeps the test body from running, so no command is tried on a meter
    // whose sound card was not accepted.
    ASSERT_TRUE(MeterState.SoundcardOk);
  }
  // Stopping the tone also goes through PlaySoundA, so this counts starts and stops together.
  // Tests compare it before and after a click and do not expect an exact number.
  int PlayCalls() const { return static_cast<int>(Card->CallsNamed("PlaySoundA").size()); }
  TMainForm* Form = nullptr;
};

// CalPhase and CycleCount together tell where the calibration stands. The first click goes to
// phase 1 and waits, the second starts step 1 as phase 2, and the last starts step 2 within phase
// 3.
TEST_F(Commands, CalibrateWalksThroughItsPhases) {
  TMainForm& f = *Form;
  TMeterState& s = MeterState;
  ShowAReading(f);
  f.CalShape.BrushColor = ButtonLitColour;
  const int plays = PlayCalls();

  f.CalLabelClick();
  EXPECT_EQ(s.CalPhase, 1);
  // Minus one means that the step waits for the user. The click on continue sets it to 0, and the
  // measuring begins.
  EXPECT_EQ(s.CycleCount, -1);
  EXPECT_FALSE(s.ResultShown);
  EXPECT_FALSE(f.ResultLabel.Visible());
  EXPECT_TRUE(f.InfoLabel.Visible());
  EXPECT_EQ(f.InfoLabel.Caption(), "calibration step 1 : leave");
  EXPECT_TRUE(f.ExtraLabel.Visible());
  EXPECT_EQ(f.ExtraLabel.Caption(), "connections open, click continue");
  EXPECT_EQ(f.CalLabel.Caption(), "continue");
  EXPECT_EQ(PlayCalls(), plays) << "the tone keeps playing unchanged";

  f.ToneGen.LeftVolume = 77;  // as a level search may have left it
  f.CalLabelClick();
  EXPECT_EQ(s.CalPhase, 2);
  // Step 1 plays the tone anew and searches the level, so the first five buffers are passed over.
  // Step 2 changes neither and skips none.
  EXPECT_EQ(s.SkipBuffers, 5);
  EXPECT_EQ(s.CycleCount, 0);
  EXPECT_TRUE(s.AutoLevelActive);
  EXPECT_EQ(s.AutoLevelStep, 0);
  EXPECT_EQ(f.InfoLabel.Caption(), "calibration step 1 ...");
  EXPECT_FALSE(f.ExtraLabel.Visible());
  EXPECT_FALSE(f.CalLabel.Visible());
  EXPECT_EQ(f.CalShape.BrushColor(), ButtonColour) << "the hidden button is not left lit";
  EXPECT_EQ(s.ProgressCount, 0);
  // The bar advances by this much per buffer, so 24 buffers fill it: after 6 of them it stands at
  // 25.
  EXPECT_EQ(s.ProgressScale, 100.0 / 24);
  EXPECT_EQ(f.ProgressBar.Position(), 0);
  EXPECT_TRUE(f.ProgressBar.Visible());
  EXPECT_EQ(f.ToneGen.Frequency(), 980);
  EXPECT_EQ(f.ToneGen.LeftVolume(), 77) << "the level is left alone";
  EXPECT_GT(PlayCalls(), plays) << "played anew";
  EXPECT_TRUE(Card->SoundLooping());

  // The engine ends step 1 and asks for shorted terminals.
  s.CalPhase = 3;
  s.CycleCount = -1;
  // Cleared together with AutoLevelActive, so that the checks after the click would notice if step
  // 2 set either of them.
  s.SkipBuffers = 0;
  s.AutoLevelActive = false;
  f.Display.CalLabel.Visible = true;
  f.Display.ExtraLabel.Visible = true;
  f.Display.ProgressBar.Visible = false;
  f.ShowDisplay();
  f.CalShape.BrushColor = ButtonLitColour;
  f.ToneGen.LeftVolume = 90;
  const int playsBefore = PlayCalls();
  f.CalLabelClick();
  // The click does not advance the phase here. Only CycleCount, going from -1 to 0, tells a
  // running step 2 from a waiting one.
  EXPECT_EQ(s.CalPhase, 3);
  EXPECT_EQ(s.CycleCount, 0);
  EXPECT_EQ(s.SkipBuffers, 0);
  EXPECT_FALSE(s.AutoLevelActive);
  EXPECT_EQ(f.InfoLabel.Caption(), "calibration step 2 ...");
  EXPECT_FALSE(f.ExtraLabel.Visible());
  EXPECT_FALSE(f.CalLabel.Visible());
  EXPECT_EQ(f.CalShape.BrushColor(), ButtonColour);
  EXPECT_EQ(s.ProgressCount, 0);
  // Step 2 takes longer, so each buffer moves the bar less: 17 of its 34 buffers bring it to 50.
  EXPECT_EQ(s.ProgressScale, 100.0 / 34);
  EXPECT_TRUE(f.ProgressBar.Visible());
  EXPECT_EQ(PlayCalls(), playsBefore) << "the tone is not touched";
  EXPECT_EQ(f.ToneGen.LeftVolume(), 90);
}

// Phases 2 and 4 are refused, while 1 and 3 wait for exactly this click.
TEST_F(Commands, CalibrateDoesNothingWhileAStepRuns) {
  for (int phase : {2, 4}) {
    MeterState.CalPhase = static_cast<std::uint8_t>(phase);
    // Taken after the phase is set, so that only what the click does can make the two snapshots
    // differ.
    const TFormSnapshot before = Snapshot(*Form, Card);
    Form->CalLabelClick();
    EXPECT_EQ(Snapshot(*Form, Card), before) << "phase " << phase;
  }
}

// One click on a letter: the mode and tone before it, and what has to follow. From and Tone are
// separate because the playing frequency need not be the one that belongs to the mode.
struct LetterCase {
  const char* Name;
  char From;
  int Tone;  // the frequency playing before the click
  char Letter;
  bool Changes;  // Mode and dot move
  int NewTone;   // 0: the tone is not touched
};

class Letters : public Commands, public ::testing::WithParamInterface<LetterCase> {};

void Click(TMainForm& f, char letter) {
  if (letter == 'R') f.RLabelClick();
  if (letter == 'C') f.CLabelClick();
  if (letter == 'L') f.LLabelClick();
}

// Two decisions are tested apart. The letter is compared with the mode to see whether anything
// happens, and the letter's frequency (980 for R and C, 11025 for L) with the one playing to see
// whether the tone changes.
TEST_P(Letters, MoveTheDotAndChangeTheToneOnlyWhenItsFrequencyDiffers) {
  const LetterCase& c = GetParam();
  TMainForm& f = *Form;
  TMeterState& s = MeterState;
  s.Mode = c.From;
  // The tone is stopped while its frequency is set and then played, so each case begins with its
  // own tone looping on the card.
  f.ToneGen.Stop();
  f.ToneGen.Frequency = static_cast<std::int16_t>(c.Tone);
  f.ToneGen.Play();
  ShowAReading(f);
  s.SkipBuffers = 0;
  // Comes after the tone is set up, so that the card calls of the preparation are already in its
  // count.
  const TFormSnapshot before = Snapshot(f, Card);

  Click(f, c.Letter);
  if (!c.Changes) {
    EXPECT_EQ(Snapshot(f, Card), before);
    return;
  }
  EXPECT_EQ(s.Mode, c.Letter);
  const std::pair<int, int> dot = c.Letter == 'R'   ? std::pair{325, 26}
                                  : c.Letter == 'C' ? std::pair{331, 37}
                                                    : std::pair{325, 48};
  EXPECT_EQ(f.SelectShape.Left(), dot.first);
  EXPECT_EQ(f.SelectShape.Top(), dot.second);
  // Holds in both branches: a letter may change the frequency but never the level.
  EXPECT_EQ(f.ToneGen.LeftVolume(), before.LeftVolume);
  EXPECT_EQ(s.CycleCount, before.CycleCount);
  if (c.NewTone == 0) {
    EXPECT_TRUE(s.ResultShown) << "the next result comes in the new quantity";
    EXPECT_TRUE(f.ResultLabel.Visible());
    EXPECT_EQ(s.SkipBuffers, 0);
    // Even a call that set the same value again would fail here, so an unchanged frequency must
    // leave the card alone.
    EXPECT_EQ(Card->Calls().size(), before.CardCalls);
  } else {
    EXPECT_EQ(f.ToneGen.Frequency(), c.NewTone);
    EXPECT_TRUE(Card->SoundLooping());
    EXPECT_TRUE(f.InfoLabel.Visible());
    EXPECT_EQ(f.InfoLabel.Caption(), "adjusting frequency");
    EXPECT_FALSE(f.ResultLabel.Visible());
    EXPECT_FALSE(f.CalLabel.Visible());
    // A new frequency costs three skipped buffers, fewer than the five at the start of a
    // calibration.
    EXPECT_EQ(s.SkipBuffers, 3);
    EXPECT_FALSE(s.ResultShown);
  }
}

// The last two rows separate mode from tone. R to C normally leaves the tone alone, but with 11025
// playing it must return to 980; C to L normally raises it, but with 11025 playing there is
// nothing to do.
INSTANTIATE_TEST_SUITE_P(
    Table, Letters,
    ::testing::Values(LetterCase{"CToC", 'C', 980, 'C', false, 0},
                      LetterCase{"CToR", 'C', 980, 'R', true, 0},
                      LetterCase{"RToC", 'R', 980, 'C', true, 0},
                      LetterCase{"CToL", 'C', 980, 'L', true, 11025},
                      LetterCase{"LToR", 'L', 11025, 'R', true, 980},
                      LetterCase{"LToL", 'L', 11025, 'L', false, 0},
                      // After fixed level's frequency toggle the tone may differ.
                      LetterCase{"RToCAt11025", 'R', 11025, 'C', true, 980},
                      LetterCase{"CToLAt11025", 'C', 11025, 'L', true, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unlike the calibration button, the letters are also refused in the waiting phases 1 and 3, so
// the mode cannot change between the steps.
TEST_F(Commands, LettersDoNothingDuringACalibration) {
  for (int phase : {1, 2, 3, 4}) {
    MeterState.CalPhase = static_cast<std::uint8_t>(phase);
    for (char letter : {'R', 'C', 'L'}) {
      const TFormSnapshot before = Snapshot(*Form, Card);
      Click(*Form, letter);
      EXPECT_EQ(Snapshot(*Form, Card), before) << "phase " << phase << ", " << letter;
    }
  }
}

TEST_F(Commands, FixedLevelWithItsFrequencyToggleAndBack) {
  TMainForm& f = *Form;
  TMeterState& s = MeterState;
  f.OrskImageDblClick();
  // Mode L is chosen first because its 11025 differs from the 980 that fixed level begins with.
  // Both the drop on entry and the return on leaving can then be seen.
  f.LLabelClick();
  ASSERT_EQ(f.ToneGen.Frequency(), 11025);
  ShowAReading(f);

  f.LevelLabelClick();
  EXPECT_TRUE(s.FixedLevelMode);
  EXPECT_EQ(f.ToneGen.Frequency(), 980) << "low, whatever the mode";
  EXPECT_EQ(f.ToneGen.LeftVolume(), 80);
  // The low word holds the left channel: 80 x 65535 / 100 = 52428.
  EXPECT_EQ(Card->OutputVolume & 0xFFFF, 52428u);
  EXPECT_TRUE(Card->SoundLooping());
  EXPECT_TRUE(f.FreqLabel.Visible());
  EXPECT_TRUE(f.FreqShape.Visible());
  // The label names the frequency that the next click brings, not the one playing.
  EXPECT_EQ(f.FreqLabel.Caption(), "high freq.");
  EXPECT_FALSE(f.ResultLabel.Visible());
  EXPECT_TRUE(f.InfoLabel.Visible());
  EXPECT_TRUE(f.ExtraLabel.Visible());
  EXPECT_FALSE(f.ProgressBar.Visible());
  EXPECT_EQ(f.LevelLabel.Caption(), "stop");
  EXPECT_EQ(f.InfoLabel.Caption(), "fixed output level @ 980Hz");
  EXPECT_EQ(f.ExtraLabel.Caption(), "click on stop to measure");
  EXPECT_FALSE(f.CalLabel.Visible());
  EXPECT_EQ(s.Mode, 'L');

  f.FreqLabelClick();
  EXPECT_EQ(f.ToneGen.Frequency(), 11025);
  EXPECT_EQ(f.ToneGen.LeftVolume(), 80);
  EXPECT_EQ(f.FreqLabel.Caption(), "low freq.");
  EXPECT_EQ(f.InfoLabel.Caption(), "fixed output level @ 11025Hz");
  f.FreqLabelClick();
  EXPECT_EQ(f.ToneGen.Frequency(), 980);
  EXPECT_EQ(f.FreqLabel.Caption(), "high freq.");
  EXPECT_EQ(f.InfoLabel.Caption(), "fixed output level @ 980Hz");
  // This third toggle leaves 11025 playing. That is already mode L's frequency, yet stopping still
  // shows the adjusting text and skips three buffers, as the level falls from 80 to 64.
  f.FreqLabelClick();

  f.LevelLabelClick();
  EXPECT_FALSE(s.FixedLevelMode);
  EXPECT_FALSE(f.FreqLabel.Visible());
  EXPECT_FALSE(f.FreqShape.Visible());
  EXPECT_TRUE(f.InfoLabel.Visible());
  EXPECT_FALSE(f.ExtraLabel.Visible());
  EXPECT_FALSE(f.ResultLabel.Visible());
  EXPECT_EQ(s.SkipBuffers, 3);
  EXPECT_FALSE(s.ResultShown);
  EXPECT_EQ(f.InfoLabel.Caption(), "adjusting frequency");
  EXPECT_EQ(f.ToneGen.Frequency(), 11025) << "the frequency of mode L";
  EXPECT_EQ(f.ToneGen.LeftVolume(), 64);
  // The measuring level again: 64 x 65535 / 100 = 41942.4, cut to a whole number.
  EXPECT_EQ(Card->OutputVolume & 0xFFFF, 41942u);
  EXPECT_EQ(f.LevelLabel.Caption(), "level 80 %");
  EXPECT_TRUE(f.CalLabel.Visible());
}

// The letter changes mode and frequency but does not leave fixed level. The output stays at 80,
// although the adjusting text has replaced the fixed level text.
TEST_F(Commands, LettersWorkInFixedLevelModeAtLevel80) {
  TMainForm& f = *Form;
  f.OrskImageDblClick();
  f.LevelLabelClick();
  f.LLabelClick();
  EXPECT_EQ(MeterState.Mode, 'L');
  EXPECT_EQ(f.ToneGen.Frequency(), 11025);
  EXPECT_EQ(f.ToneGen.LeftVolume(), 80);
  EXPECT_EQ(f.InfoLabel.Caption(), "adjusting frequency");
  EXPECT_TRUE(MeterState.FixedLevelMode);
}

TEST_F(Commands, FixedLevelIsReachableDuringACalibration) {
  TMainForm& f = *Form;
  // Two clicks are needed to reach phase 2, where step 1 is running and the progress bar is on
  // show.
  f.CalLabelClick();
  f.CalLabelClick();
  f.OrskImageDblClick();
  f.LevelLabelClick();
  EXPECT_EQ(f.InfoLabel.Caption(), "fixed output level @ 980Hz");
  EXPECT_EQ(f.ExtraLabel.Caption(), "click on stop to measure");
  EXPECT_FALSE(f.ProgressBar.Visible());
  // Entering fixed level takes over the display but does not cancel the calibration, whose phase
  // is kept.
  EXPECT_EQ(MeterState.CalPhase, 2);
}

TEST_F(Commands, TheDiagnosticsPanelOpensAndCloses) {
  TMainForm& f = *Form;
  ASSERT_EQ(f.ClientHeight(), 84);
  f.OrskImageDblClick();
  EXPECT_EQ(f.ClientHeight(), 176);
  EXPECT_TRUE(MeterState.DiagnosticsOpen);
  f.OrskImageDblClick();
  EXPECT_EQ(f.ClientHeight(), 84);
  EXPECT_FALSE(MeterState.DiagnosticsOpen);
}

// Two requests go out in order, and the second depends on the first being answered. The snapshot
// shows that asking for help disturbs neither the measurement nor the tone.
TEST_F(Commands, HelpAsksForTheContentsThenTheTopic) {
  TMainForm& f = *Form;
  const TFormSnapshot before = Snapshot(f, Card);
  f.HelpLabelClick();
  ASSERT_EQ(HelpRequests.size(), 2u);
  EXPECT_EQ(HelpRequests[0].Command, HELP_CONTENTS);
  EXPECT_EQ(HelpRequests[0].File, "BRINDAVEL.hlp");
  EXPECT_EQ(HelpRequests[0].Window, f.Handle());
  EXPECT_EQ(HelpRequests[1].Command, HELP_COMMAND);
  EXPECT_EQ(HelpRequests[1].Macro, "JumpID(\"\",\"\")");
  EXPECT_EQ(Snapshot(f, Card), before);

  HelpRequests.clear();
  // Makes the help system refuse, so the click must end after its first request.
  HelpAnswers = false;
  f.HelpLabelClick();
  ASSERT_EQ(HelpRequests.size(), 1u) << "no topic after a refused contents page";
  EXPECT_EQ(HelpRequests[0].Command, HELP_CONTENTS);
}

// Not built on Commands, whose SetUp adds working lines and insists on an accepted sound card.
// Here the start itself has to fail.
class CommandsAfterAFailure : public WindowTest {};

TEST_F(CommandsAfterAFailure, HelpTheEmblemAndFixedLevelStillWork) {
  Card->AddLine({.ComponentType = Speakers});  // no line input
  TMainForm& f = Start();
  ASSERT_EQ(f.ExtraLabel.Caption(), "no line in detected");
  f.HelpLabelClick();
  EXPECT_EQ(HelpRequests.size(), 2u);
  f.OrskImageDblClick();
  EXPECT_EQ(f.ClientHeight(), 176);
  f.LevelLabelClick();
  EXPECT_EQ(f.InfoLabel.Caption(), "fixed output level @ 980Hz") << "its texts replace the error";
  // The tone output does not depend on a line input, so fixed level can play although measuring is
  // impossible.
  EXPECT_TRUE(Card->SoundLooping());
}

// The diagnostics panel's reference: six significant digits, a prefix from a
// thousand ohms up, and a point in every locale.
TEST(ReferenceText, ScalesToKiloAndMegaOhm) {
  // The rows lie around the limits. 999.5 stays in ohms and 1000 becomes 1 kOhm, 4700 loses its
  // trailing zeros as 4.7, and 123456.7 gives 123.4567, which six digits round to 123.457.
  const struct {
    double Ohms;
    const char* Text;
  } cases[] = {
      {100, "Rref 100 Ohm"},           {47.25, "Rref 47.25 Ohm"}, {999.5, "Rref 999.5 Ohm"},
      {1000, "Rref 1 kOhm"},           {4700, "Rref 4.7 kOhm"},   {10000, "Rref 10 kOhm"},
      {123456.7, "Rref 123.457 kOhm"}, {1e6, "Rref 1 MOhm"},      {2.2e6, "Rref 2.2 MOhm"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReferenceText(c.Ohms), c.Text) << c.Ohms;
}

}  // namespace
