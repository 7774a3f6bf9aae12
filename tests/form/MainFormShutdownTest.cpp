// Shutdown: the card put back as start-up found it, and the calibration file
// written when, and only with what, it should be.

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "engine/CalibrationCommands.h"

namespace {

using namespace wintest;

using Volumes = std::array<DWORD, 2>;

// One value a line in the order OpenRp, ShortRs, StrayCapacitance, StrayInductance. The numbers
// are already in the form the program writes, but a file it writes ends with a "reference 10000"
// line as well. Comparing with this text therefore shows whether the file was rewritten, even with
// equal values.
const char* const GoodFile = "100000\r\n0.5\r\n2.5E-11\r\n1E-6\r\n";

class Shutdown : public WindowTest {
 public:
  // The expected numbers are those AddGoodLines gives the card, so the two must be changed
  // together. Mutes are compared with zero only, because any other value means muted.
  void ExpectMixerAsFound() {
    EXPECT_NE(Card->Line(SpeakersLine).Mute, 0u);
    EXPECT_EQ(Card->Line(SpeakersLine).Volume, (Volumes{30000, 31000}));
    EXPECT_NE(Card->Line(LineInLine).Mute, 0u);
    EXPECT_EQ(Card->Line(LineInLine).Volume, (Volumes{1000, 2000}));
    EXPECT_NE(Card->Line(WaveOutLineId).Mute, 0u);
    EXPECT_EQ(Card->Line(WaveOutLineId).Volume, (Volumes{40000, 41000}));
    EXPECT_EQ(Card->Line(MicrophoneLine).Mute, 0u) << "its mute comes back";
    EXPECT_EQ(Card->Line(MicrophoneLine).Volume, (Volumes{0, 0})) << "its volume stays 0";
  }
  // Calibrate and continue, then buffers until the step sums what it measures.
  void StartACalibrationStep(TMainForm& form) {
    // The first click leaves the calibration waiting in phase 1 and the second starts step 1,
    // phase 2. The buffers delivered next, 5 + 14 + 4 = 23, carry it past its waiting time and
    // into summing, which CycleCount confirms.
    form.CalLabelClick();
    form.CalLabelClick();
    ASSERT_TRUE(Deliver(5 + 14 + 4));
    ASSERT_EQ(MeterState.CalPhase, 2);
    ASSERT_GT(MeterState.CycleCount, 0) << "summing";
  }
};

TEST_F(Shutdown, PutsBackMutesAndTheThreeVolumesAndStopsEverything) {
  AddGoodLines();
  TMainForm& form = Start();
  ASSERT_TRUE(MeterState.SoundcardOk);
  // A few buffers go through first, so that closing has to stop a recorder at work and not one
  // that never ran.
  ASSERT_TRUE(Deliver(3));
  ASSERT_TRUE(form.Close());
  ExpectMixerAsFound();
  EXPECT_EQ(form.WaveIn, nullptr);
  EXPECT_EQ(Card->OpenHandle(), 0u);
  EXPECT_FALSE(Card->SoundPlaying());
  // Close writes a file only for a calibration in force, and this run neither loaded nor made one.
  EXPECT_TRUE(DirectoryEntries().empty()) << "no calibration, no file";
  EXPECT_TRUE(Application.Terminated());

  // The tone generator's end puts back the output volume it found.
  Application.DestroyForms();
  // Making the form had already set the volume to the generator's stored 100 and 50 percent.
  // 0xFFFFFFFF is full volume on both channels, the value the card had before. It comes back when
  // the form is destroyed, not when it closes.
  EXPECT_EQ(Card->OutputVolume, 0xFFFFFFFFu);
}

TEST_F(Shutdown, ALineWithoutAReadableMuteIsLeftAlone) {
  Card->AddLine({.ComponentType = Speakers});
  Card->AddLine({.ComponentType = LineIn});
  const DWORD waveOut =
      Card->AddLine({.ComponentType = WaveOutLine, .HasMute = false, .Volume = {123, 456}});
  TMainForm& form = Start();
  ASSERT_TRUE(MeterState.SoundcardOk);
  EXPECT_EQ(Card->Line(waveOut).Volume, (Volumes{123, 456})) << "start-up left it";
  // Different numbers from those start-up saw. Had the line been remembered and put back, 123 and
  // 456 would return and the check below would fail.
  Card->Line(waveOut).Volume = {789, 1011};
  form.Close();
  EXPECT_EQ(Card->Line(waveOut).Volume, (Volumes{789, 1011})) << "and so does shutdown";
}

TEST_F(Shutdown, TheFileIsWrittenOnlyWhenACalibrationIsInForce) {
  // Before is the file as start-up finds it, During the change made while the form runs, and After
  // the file once it has closed.
  struct Case {
    const char* Name;
    const char* Before;  // nullptr: no file
    std::function<void()> During;
    const char* After;  // nullptr: no file
  };
  // The texts that must survive are deliberately not in the written format. A rewrite would turn
  // "1.50" into "1.5" and "3e2" into "300" and add the reference line. In the third case only
  // ShortRs changes, yet all the lines come out in the new form, since the file is written as a
  // whole.
  const Case cases[] = {
      {"no file, no calibration", nullptr, [] {}, nullptr},
      {"a loaded file the run did not change is left as it is",
       "1.50\r\n  2 \r\n3e2\r\n-0.000150\r\n", [] {}, "1.50\r\n  2 \r\n3e2\r\n-0.000150\r\n"},
      {"a changed value is written in the written format", "1.50\r\n  2 \r\n3e2\r\n-0.000150\r\n",
       [] { MeterState.ShortRs = 2.5; }, "1.5\r\n2.5\r\n300\r\n-0.00015\r\nreference 10000\r\n"},
      {"a file whose values do not all convert is left as it is", "1\r\nx\r\n", [] {},
       "1\r\nx\r\n"},
      {"a finished calibration replaces the loaded one", GoodFile,
       [] {
         // All four values differ from the loaded ones and from each other, so a swapped pair of
         // lines in the written file would show.
         MeterState.OpenRp = 2e6;
         MeterState.ShortRs = 0.25;
         MeterState.StrayCapacitance = 1.5e-10;
         MeterState.StrayInductance = 4.25e-7;
       },
       "2000000\r\n0.25\r\n1.5E-10\r\n4.25E-7\r\nreference 10000\r\n"},
      {"a finished calibration without a file", nullptr,
       [] {
         // With no file loaded, nothing has set this flag, so the case sets it as a finished
         // calibration would. The three values left alone are written as 0.
         MeterState.Calibrated = true;
         MeterState.OpenRp = 1e5;
       },
       "100000\r\n0\r\n0\r\n0\r\nreference 10000\r\n"},
      {"non-finite values", nullptr,
       [] {
         // StrayInductance stays finite. Values that are not finite keep the whole file from being
         // written, even with Calibrated set; there is no partial file.
         MeterState.Calibrated = true;
         MeterState.OpenRp = std::numeric_limits<double>::infinity();
         MeterState.ShortRs = -std::numeric_limits<double>::infinity();
         MeterState.StrayCapacitance = std::numeric_limits<double>::quiet_NaN();
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UseScriptedCard();
    AddGoodLines();
    // The directory is shared by the rounds, so a file left by the round before would otherwise be
    // loaded by this one.
    std::filesystem::remove("Brindavel.cal");
    if (c.Before) WriteFile("Brindavel.cal", c.Before);
    TMainForm& form = Start();
    ASSERT_TRUE(MeterState.SoundcardOk);
    // Has to come after Start, which loads the file and would overwrite the values, and before
    // Close, which compares and writes them.
    c.During();
    form.Close();
    if (c.After)
      EXPECT_EQ(ReadFile("Brindavel.cal"), c.After);
    else
      EXPECT_TRUE(DirectoryEntries().empty());
    // The old form is destroyed before the next round replaces the card and starts another one.
    Application.DestroyForms();
    Drain();
  }
}

// The run's exit code hears of a calibration it had to keep but could not.
TEST_F(Shutdown, TheFormTellsWhetherTheCalibrationWasSaved) {
  struct Case {
    const char* Name;
    std::function<void()> Before;
    std::function<void()> During;
    // True also when there was nothing to save. Only a calibration that had to be kept and could
    // not be makes it false.
    bool Saved;
  };
  const Case cases[] = {
      {"nothing to save", [] {}, [] {}, true},
      {"saved", [] {},
       [] {
         MeterState.Calibrated = true;
         MeterState.OpenRp = 1e5;
       },
       true},
      {"a value no file can hold", [] {},
       [] {
         // Calibrated is set, so there is something to save, but an infinite OpenRp cannot be
         // stored and the save has to be reported as failed.
         MeterState.Calibrated = true;
         MeterState.OpenRp = std::numeric_limits<double>::infinity();
       },
       false},
      {"a read-only file",
       [] {
         // Loading still works with read permission alone, so start-up has a calibration in force.
         // Changing OpenRp then makes a save necessary, and that is the step that fails.
         WriteFile("Brindavel.cal", GoodFile);
         std::filesystem::permissions("Brindavel.cal", std::filesystem::perms::owner_read);
       },
       [] { MeterState.OpenRp = 2e6; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UseScriptedCard();
    AddGoodLines();
    std::filesystem::remove("Brindavel.cal");
    c.Before();
    TMainForm& form = Start();
    ASSERT_TRUE(MeterState.SoundcardOk);
    c.During();
    // The answer is good until a save has been tried, so it means something only after Close.
    EXPECT_TRUE(form.CalibrationSaved()) << "before the close";
    form.Close();
    EXPECT_EQ(form.CalibrationSaved(), c.Saved);
    Application.DestroyForms();
    Drain();
    // Clears away the read-only file too. On POSIX systems removing a file depends on the
    // directory's permissions and not on the file's own.
    std::filesystem::remove("Brindavel.cal");
  }
}

TEST_F(Shutdown, NonFiniteValuesAreNoCalibration) {
  // The last value, 7, is finite, and still StrayInductance must end up 0: one bad line rejects
  // the file as a whole, so no mixture of loaded and default values can arise.
  WriteFile("Brindavel.cal", "INF\r\n-INF\r\nNAN\r\n7\r\n");
  AddGoodLines();
  Start();
  EXPECT_FALSE(MeterState.Calibrated);
  EXPECT_EQ(MeterState.OpenRp, 0.0);
  EXPECT_EQ(MeterState.ShortRs, 0.0);
  EXPECT_EQ(MeterState.StrayCapacitance, 0.0);
  EXPECT_EQ(MeterState.StrayInductance, 0.0);
}

TEST_F(Shutdown, ClosingMidCalibrationKeepsTheCalibrationThatWasInForce) {
  WriteFile("Brindavel.cal", GoodFile);
  AddGoodLines();
  TMainForm& form = Start();
  StartACalibrationStep(form);
  // Makes sure the test means something: if the step had not overwritten the field, keeping the
  // old file would prove nothing about the sums.
  EXPECT_NE(MeterState.StrayCapacitance, 2.5e-11) << "the values hold running sums now";
  form.Close();
  // Equal to the byte, without a reference line, so the calibration in force counted as unchanged
  // and the file was not touched.
  EXPECT_EQ(ReadFile("Brindavel.cal"), GoodFile);
}

TEST_F(Shutdown, ClosingMidCalibrationWithoutOneInForceWritesNothing) {
  AddGoodLines();
  TMainForm& form = Start();
  // MeterState now holds running sums, and Close must not take them for a calibration although
  // they are finite numbers.
  StartACalibrationStep(form);
  form.Close();
  EXPECT_TRUE(DirectoryEntries().empty());
}

TEST_F(Shutdown, ClosingMidCalibrationKeepsTheLastCompletedOne) {
  AddGoodLines();
  TMainForm& form = Start();
  // A calibration completed earlier in this run.
  MeterState.Calibrated = true;
  MeterState.OpenRp = 3e5;
  MeterState.ShortRs = 0.125;
  MeterState.StrayCapacitance = 3e-11;
  MeterState.StrayInductance = 6e-7;
  // Stores the four values as the calibration to fall back on. It must be called before the step
  // begins, since the step uses the same fields for its sums. The file expected below holds these
  // values, not the sums.
  KeepCalibration(MeterState);
  StartACalibrationStep(form);
  form.Close();
  EXPECT_EQ(ReadFile("Brindavel.cal"), "300000\r\n0.125\r\n3E-11\r\n6E-7\r\nreference 10000\r\n");
}

TEST_F(Shutdown, ClosingWhileTheCalibrationWaitsForContinueChangesNothing) {
  // 1 waits before the first step and 3 between the two steps. In phase 3 part of the new
  // calibration already exists, and it must not be saved alone.
  for (int phase : {1, 3}) {
    SCOPED_TRACE(phase);
    UseScriptedCard();
    AddGoodLines();
    WriteFile("Brindavel.cal", "5\r\n6\r\n7\r\n8\r\n");
    TMainForm& form = Start();
    form.CalLabelClick();
    if (phase == 3) {
      // The second click leaves the waiting and begins the first step. The phase and one result
      // are then set by hand, which spares delivering a whole step's buffers.
      form.CalLabelClick();
      MeterState.CalPhase = 3;  // step 1 done: its means are in, step 2 not begun
      // A value unlike the loaded 5, so it would appear in the file's first line if the half-done
      // calibration were written.
      MeterState.OpenRp = 9;
    }
    form.Close();
    EXPECT_EQ(ReadFile("Brindavel.cal"), "5\r\n6\r\n7\r\n8\r\n");
    Application.DestroyForms();
    Drain();
  }
}

// Two meters in one folder: the one that quits last must not put back the
// values it loaded over the calibration the other one saved meanwhile.
TEST_F(Shutdown, ANewerFileAnotherMeterSavedIsKeptWithOneLineSaid) {
  // Both cases must leave the other meter's file in place. They differ in whether this run had
  // anything to lose, and so in whether a message is due.
  struct Case {
    const char* Name;
    std::function<void(TMainForm&)> During;  // this run's own change, if any
    bool Changed;                            // whether the run has values to save
  };
  const Case cases[] = {
      {"a run that changed nothing", [](TMainForm&) {}, false},
      {"a run with a new calibration of its own", [](TMainForm&) { MeterState.OpenRp = 123456; },
       true},
  };
  const char* const Newer = "7\r\n8\r\n9\r\n10\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UseScriptedCard();
    AddGoodLines();
    WriteFile("Brindavel.cal", GoodFile);
    TMainForm& form = Start();
    ASSERT_TRUE(MeterState.Calibrated);
    c.During(form);
    // Must come after Start: the run has loaded GoodFile by then, and at closing finds a file that
    // is no longer the one it read.
    WriteFile("Brindavel.cal", Newer);  // the other meter quits
    // Capturing starts just before Close, so that anything start-up printed does not count towards
    // the one line expected.
    testing::internal::CaptureStderr();
    form.Close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile("Brindavel.cal"), Newer);
    EXPECT_EQ(said, c.Changed ? "brindavel: Brindavel.cal not saved: another meter saved its "
                                "calibration there since this one started; that one is kept\n"
                              : "");
    // The result stays empty when no save was called for, which sets "nothing to do" apart from
    // "kept the newer file".
    EXPECT_EQ(form.CalibrationSaveResult(),
              c.Changed ? std::optional(CalibrationFile::TSaveResult::srNewerKept) : std::nullopt);
    Application.DestroyForms();
    Drain();
  }
}

TEST_F(Shutdown, AFailedMixerCheckStillGetsTheMixerBackButNotTheFile) {
  // The lines are added by hand because AddGoodLines would pass the check. Line in has one
  // channel, and that is what stops start-up, after it has begun to change the mixer.
  SpeakersLine =
      Card->AddLine({.ComponentType = Speakers, .Mute = MuteOn, .Volume = {30000, 31000}});
  MicrophoneLine =
      Card->AddLine({.ComponentType = Microphone, .Mute = 0, .Volume = {20000, 21000}});
  LineInLine =
      Card->AddLine({.ComponentType = LineIn, .Channels = 1, .Mute = MuteOn, .Volume = {1000, 0}});
  WaveOutLineId =
      Card->AddLine({.ComponentType = WaveOutLine, .Mute = MuteOn, .Volume = {40000, 41000}});
  // "1.50" is not how the program writes 1.5, so even a rewrite with the same values would be
  // noticed.
  WriteFile("Brindavel.cal", "1.50\r\n2\r\n3\r\n4\r\n");
  TMainForm& form = Start();
  ASSERT_EQ(form.ExtraLabel.Caption(), "line in is not stereo");
  // Without this the restoring below could pass simply because nothing had ever been altered: the
  // speakers were added muted and are found unmuted here.
  ASSERT_EQ(Card->Line(SpeakersLine).Mute, 0u) << "start-up had changed the mixer";
  form.Close();
  EXPECT_NE(Card->Line(SpeakersLine).Mute, 0u);
  EXPECT_EQ(Card->Line(SpeakersLine).Volume, (Volumes{30000, 31000}));
  EXPECT_NE(Card->Line(LineInLine).Mute, 0u);
  // The line has a single channel, so only the first volume is compared.
  EXPECT_EQ(Card->Line(LineInLine).Volume[0], 1000u);
  EXPECT_NE(Card->Line(WaveOutLineId).Mute, 0u);
  EXPECT_EQ(Card->Line(WaveOutLineId).Volume, (Volumes{40000, 41000}));
  EXPECT_EQ(Card->Line(MicrophoneLine).Mute, 0u);
  EXPECT_EQ(ReadFile("Brindavel.cal"), "1.50\r\n2\r\n3\r\n4\r\n") << "left as it was";
}

TEST_F(Shutdown, AFailureBeforeTheMixerWasTouchedLeavesItAlone) {
  AddGoodLines();
  // With no output device, start-up gives up before it reaches the mixer, and closing then has no
  // saved state to put back.
  Card->WaveOutDevices = 0;
  TMainForm& form = Start();
  // Drops the calls recorded during start-up, so the two checks below see only what Close does. It
  // must not even ask for the lines' details.
  Card->ClearCalls();
  form.Close();
  EXPECT_TRUE(Card->CallsNamed("mixerSetControlDetails").empty());
  EXPECT_TRUE(Card->CallsNamed("mixerGetLineInfoA").empty());
}

TEST_F(Shutdown, AfterTheRecorderStoppedTheMixerAndTheCalibrationAreStillKept) {
  WriteFile("Brindavel.cal", "1.50\r\n2\r\n3\r\n4\r\n");
  AddGoodLines();
  TMainForm& form = Start();
  // The failure hits when the buffer just handled is to go back to the recorder. That stops the
  // recording, but the mixer state and the loaded calibration are still held by the program.
  Card->FailNext("waveInAddBuffer", MMSYSERR_ERROR);
  ASSERT_TRUE(Deliver());
  ASSERT_EQ(form.ExtraLabel.Caption(), "recording stopped");
  // One changed value makes the whole file be written again: the last line goes from 4 to 5, and
  // "1.50" becomes "1.5" on the way.
  MeterState.StrayInductance = 5;
  form.Close();
  ExpectMixerAsFound();
  EXPECT_EQ(ReadFile("Brindavel.cal"), "1.5\r\n2\r\n3\r\n5\r\nreference 10000\r\n");
}

TEST_F(Shutdown, TheFileIsFoundWhateverTheCaseOfItsName) {
  WriteFile("BRINDAVEL.CAL", "1.50\r\n2\r\n3\r\n4\r\n");
  AddGoodLines();
  TMainForm& form = Start();
  EXPECT_TRUE(MeterState.Calibrated);
  EXPECT_EQ(MeterState.OpenRp, 1.5);
  MeterState.StrayInductance = 5;
  form.Close();
  // The change is saved under the name the file already has. On a file system that tells cases
  // apart, writing under the usual spelling would leave two files, and the list would have two
  // entries.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"BRINDAVEL.CAL"});
  EXPECT_EQ(ReadFile("BRINDAVEL.CAL"), "1.5\r\n2\r\n3\r\n5\r\nreference 10000\r\n");
}

TEST_F(Shutdown, TheRegionalDecimalSeparatorIsReadAndWritten) {
  if (!CommaLocaleAvailable())
    GTEST_SKIP() << CommaLocale << " is not generated here (tools/install-deps)";
  // Set before Start, because the file is read during start-up and the numbers are converted by
  // the rules of the numeric locale in force then.
  ASSERT_NE(std::setlocale(LC_NUMERIC, CommaLocale), nullptr);
  WriteFile("Brindavel.cal", "0,5\r\n1,5\r\n2,5E-11\r\n3\r\n");
  AddGoodLines();
  TMainForm& form = Start();
  EXPECT_TRUE(MeterState.Calibrated);
  EXPECT_EQ(MeterState.OpenRp, 0.5);
  EXPECT_EQ(MeterState.ShortRs, 1.5);
  EXPECT_EQ(MeterState.StrayCapacitance, 2.5e-11);
  EXPECT_EQ(MeterState.StrayInductance, 3.0);
  // A changed value is needed to bring about a write at all. It also shows the comma in the
  // exponent format: 1.25e-6 comes out as "1,25E-6".
  MeterState.StrayInductance = 1.25e-6;
  form.Close();
  EXPECT_EQ(ReadFile("Brindavel.cal"), "0,5\r\n1,5\r\n2,5E-11\r\n1,25E-6\r\nreference 10000\r\n");
  Application.DestroyForms();
  Drain();

  // A full stop does not convert here, so the file is no calibration.
  WriteFile("Brindavel.cal", "0,5\r\n0.5\r\n2,5E-11\r\n3\r\n");
  AddGoodLines();
  TMainForm& again = Start();
  // Only the second line has a full stop, yet the other three values are dropped as well, and the
  // file is left as it was found.
  EXPECT_FALSE(MeterState.Calibrated);
  EXPECT_EQ(MeterState.OpenRp, 0.0);
  again.Close();
  EXPECT_EQ(ReadFile("Brindavel.cal"), "0,5\r\n0.5\r\n2,5E-11\r\n3\r\n");
}

TEST_F(Shutdown, WithAFullStopA1000SeparatorDoesNotConvert) {
  // The blanks around 12.5 and the tab before 3 are no obstacle; the comma in "1,000.5" is. The
  // valid first line still must not reach OpenRp.
  WriteFile("Brindavel.cal", " 12.5 \r\n1,000.5\r\n\t3\r\n1E-6\r\n");
  AddGoodLines();
  TMainForm& form = Start();
  EXPECT_FALSE(MeterState.Calibrated) << "line 2 does not convert";
  EXPECT_EQ(MeterState.OpenRp, 0.0);
  EXPECT_EQ(MeterState.ShortRs, 0.0);
  EXPECT_EQ(MeterState.StrayCapacitance, 0.0);
  EXPECT_EQ(MeterState.StrayInductance, 0.0);
  form.Close();
  // Closing after a file that did not load must not replace it with zeros, so even its blanks and
  // tab are still there.
  EXPECT_EQ(ReadFile("Brindavel.cal"), " 12.5 \r\n1,000.5\r\n\t3\r\n1E-6\r\n");
}

}  // namespace

namespace {

using namespace wintest;

TEST_F(WindowTest, TheProgramRunsFromCreationThroughItsLoopToClose) {
  AddGoodLines();
  // The card hands over buffers from the idle loop, so the program runs as it would with a live
  // recorder and no Deliver calls are needed.
  Card->DeliverWhenIdle = true;
  int idle = 0;
  const int handler = Application.AddIdleHandler([&] {
    // On the twelfth idle call the close message is posted and the handler returns false. The test
    // idle before that both hands over work and says whether to go on; from 12 on it is no longer
    // called, because the comparison in the return comes first.
    if (++idle == 12) PostMessage(MainForm->Handle(), WM_CLOSE, 0, 0);
    return idle < 12 && ActiveTestCircuit().RunIdle();
  });
  Application.Initialize();
  Application.CreateForm(MainForm);
  Application.Run();
  // The handler refers to the local counter, so it must be removed before this function returns.
  Application.RemoveIdleHandler(handler);

  // Run has returned but the form still exists, closed and not yet destroyed, so its state can be
  // read here.
  EXPECT_TRUE(MainForm->Closed());
  EXPECT_EQ(MeterState.SkipBuffers, 0) << "buffers went through the handler";
  EXPECT_NE(MainForm->InfoLabel.Caption(), "initialisation");
  EXPECT_NE(Card->Line(SpeakersLine).Mute, 0u) << "closing ran FormClose";
  EXPECT_EQ(Card->OpenHandle(), 0u);
}

}  // namespace
