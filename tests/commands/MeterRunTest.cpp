// The whole loop on the simulated card in virtual time: start-up, readings,
// a calibration driven by clicks, and the file it leaves behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WindowTestSupport.h"
#include "commands/ConsoleCommands.h"
#include "engine/CalibrationCommands.h"
#include "platform/sound/simulated/SimulatedCard.h"

namespace {

using namespace wintest;

// Drives the form without real time: RunIdle lets the simulated card move on by a buffer and
// ProcessMessages lets the form handle it, so counts of buffers are exact and repeatable.
class MeterRun : public WindowTest {
 public:
  // Called before Start, so that the form opens this card. The ASSERT leaves only this helper, not
  // the test that called it.
  void UseVirtualCard(const std::string& component) {
    std::string error;
    auto card = MakeSimulatedCard(component, {}, true, error);
    ASSERT_NE(card, nullptr) << error;
    UseCard(std::move(card));
    // The fixture's card has been replaced, so the pointer to it must not be used any more.
    Card = nullptr;
  }
  // Buffers one after another until done() holds; how many it took, or -1
  // when it did not hold within limit.
  static int RunUntil(const std::function<bool()>& done, int limit) {
    // The condition is asked before each buffer, so 0 means it held already. Tests that ask for
    // more than 0 thereby also check that it did not hold at the start.
    for (int n = 0; n <= limit; ++n) {
      if (done()) return n;
      if (!ActiveTestCircuit().RunIdle()) return -1;
      Application.ProcessMessages();
    }
    return -1;
  }
  // Returns fewer than asked for when the card has nothing more to deliver, so callers compare the
  // result with the number they wanted.
  static int Run(int buffers) {
    int n = 0;
    for (; n < buffers && ActiveTestCircuit().RunIdle(); ++n) Application.ProcessMessages();
    return n;
  }
  // For commands that must succeed; a test that expects anything else calls RunConsoleCommand
  // itself.
  void Command(const char* line) {
    const TConsoleReply reply = RunConsoleCommand(*MainForm, line);
    ASSERT_EQ(reply.Outcome, TConsoleOutcome::coDone) << line << ": " << reply.Message;
  }
};

TEST_F(MeterRun, InitialisationThenReadings) {
  UseVirtualCard("100nF");
  TMainForm& form = Start();
  ASSERT_TRUE(MeterState.SoundcardOk);
  EXPECT_EQ(form.InfoLabel.Caption(), "initialisation");
  // Five buffers are not enough for a result: the caption must still be the one from the start.
  ASSERT_EQ(Run(5), 5);
  EXPECT_EQ(form.InfoLabel.Caption(), "initialisation");

  ASSERT_GT(RunUntil([] { return MeterState.ResultShown; }, 40), 0);
  EXPECT_TRUE(form.ResultLabel.Visible());
  EXPECT_FALSE(form.InfoLabel.Visible());
  EXPECT_TRUE(form.CalLabel.Visible()) << "the calibrate command comes with the first result";
  EXPECT_EQ(form.ResultLabel.Caption(), "100 nF");

  // Not calibrated: the value in every pass, and the line beneath says so.
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(Run(1), 1);
    EXPECT_TRUE(form.ResultLabel.Visible()) << i;
    EXPECT_TRUE(form.SecondaryLabel.Caption().starts_with("not calibrated !")) << i;
  }
}

TEST_F(MeterRun, AWholeCalibrationByClicksWithTheTerminalsOpenShortedThenThrough) {
  UseVirtualCard("open");
  TMainForm& form = Start();
  ASSERT_TRUE(MeterState.SoundcardOk);
  // The calibrate command is available only once its button shows, which comes with the first
  // result.
  ASSERT_GT(RunUntil([&] { return form.CalLabel.Visible(); }, 60), 0);

  Command("calibrate");
  EXPECT_EQ(form.InfoLabel.Caption(), "calibration step 1 : leave");
  EXPECT_EQ(Run(3), 3);
  EXPECT_EQ(MeterState.CalPhase, 1) << "waits for the click";
  Command("calibrate");
  EXPECT_EQ(RunConsoleCommand(form, "l").Outcome, TConsoleOutcome::coDone)
      << "the letter is there to click";
  EXPECT_EQ(MeterState.Mode, 'C') << "but does nothing during a calibration";

  int positions = 0;
  // The handler refers to a local variable, and the form outlives this function's body; that is
  // why it is taken off again below.
  form.ProgressBar.OnChanged = [&] { ++positions; };
  // Exact, since time is virtual: a change to the number of buffers in a step shows up here and in
  // the counts of 41 and 32 for the next two.
  EXPECT_EQ(RunUntil([] { return MeterState.CalPhase == 3; }, 40), 30);
  EXPECT_EQ(form.InfoLabel.Caption(), "calibration step 2 : shortcircuit");
  EXPECT_EQ(form.ExtraLabel.Caption(), "connections, click continue");
  EXPECT_EQ(form.CalLabel.Caption(), "continue");
  EXPECT_FALSE(form.ProgressBar.Visible());
  EXPECT_GT(positions, 0);
  // The component is changed while phase 3 waits, so the step that the next click starts measures
  // only the short circuit.
  EXPECT_EQ(RunConsoleCommand(form, "dut short").Outcome, TConsoleOutcome::coDone);
  EXPECT_EQ(Run(2), 2);
  EXPECT_EQ(MeterState.CalPhase, 3);

  Command("calibrate");
  EXPECT_EQ(form.InfoLabel.Caption(), "calibration step 2 ...");
  EXPECT_EQ(RunUntil([] { return MeterState.CalPhase == ThroughWaitPhase; }, 60), 41);
  EXPECT_EQ(form.InfoLabel.Caption(), "calibration step 3 : through");
  EXPECT_EQ(RunConsoleCommand(form, "dut through").Outcome, TConsoleOutcome::coDone);
  Command("calibrate");
  EXPECT_EQ(form.InfoLabel.Caption(), "calibration step 3 ...");
  EXPECT_EQ(RunUntil([] { return MeterState.CalPhase == 0; }, 60), 32);
  EXPECT_EQ(form.InfoLabel.Caption(), "calibration done");
  EXPECT_TRUE(MeterState.Calibrated);
  EXPECT_EQ(form.ToneGen.Frequency(), 980) << "back to the frequency of C";
  form.ProgressBar.OnChanged = nullptr;

  // The card's defaults: 20 kOhm and 100 pF at each line input, 20 pF across
  // the terminals, 0.05 Ohm and 0.5 uH in the leads.
  const TMeterState& s = MeterState;
  // The 100 pF of the input and the 20 pF across the terminals add up to the 120 pF expected.
  EXPECT_NEAR(s.StrayCapacitance, 120e-12, 15e-12);
  EXPECT_NEAR(s.OpenRp, 20e3, 2e3);
  EXPECT_NEAR(s.ShortRs, 0.05, 0.5);
  EXPECT_GT(s.StrayInductance, 0.1e-6);
  EXPECT_LT(s.StrayInductance, 5e-6);

  // The strays come out of what is measured next.
  EXPECT_EQ(RunConsoleCommand(form, "dut 4.7k").Outcome, TConsoleOutcome::coDone);
  // The letters are clicked only after a result is back, as the calibration has left its own
  // caption on the display.
  ASSERT_GT(RunUntil([&] { return form.CalLabel.Visible(); }, 20), 0);
  Command("r");
  ASSERT_GE(Run(6), 6);
  EXPECT_EQ(form.ResultLabel.Caption(), "4.70 kOhm");
  EXPECT_TRUE(form.ResultLabel.Visible());
  EXPECT_EQ(RunConsoleCommand(form, "dut 100uH").Outcome, TConsoleOutcome::coDone);
  Command("l");
  EXPECT_EQ(form.InfoLabel.Caption(), "adjusting frequency");
  // A result alone is not enough after changing to L: the level may still be adjusting, and the
  // reading with it.
  ASSERT_GT(RunUntil([] { return MeterState.ResultShown && !MeterState.AutoLevelActive; }, 40), 0);
  ASSERT_GE(Run(2), 2);
  // The card's flaws leave an error of about one percent at 11025 Hz.
  const std::string reading = form.ResultLabel.Caption();
  EXPECT_NEAR(std::stod(reading), 100, 3) << reading;
  EXPECT_EQ(reading.substr(reading.find(' ')), " \u00B5H");

  // Copied before Close, so that the file is compared with the value the calibration found,
  // whatever closing does to the state.
  const double openRp = s.OpenRp;
  form.Close();
  const std::string file = ReadFile("Brindavel.cal");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(0, file.find('\r')), CalibrationFile::FormatNumber(openRp, '.'));
}

}  // namespace
