// Start-up: window creation and first activation on the scripted card, a good
// card and every check that can fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "WindowTestSupport.h"

namespace {

using namespace wintest;

// Gives the position of the first call of that name in the card's record. A name that was never
// called gives the length of the record, so comparing the result with std::ssize(Card->Calls())
// tells whether the call was made at all. The names are kept in a local so that both iterators
// belong to the same sequence.
std::ptrdiff_t FirstCall(const ScriptedSoundSystem& card, const std::string& name) {
  const auto names = card.CallNames();
  return std::ranges::find(names, name) - names.begin();
}

// The fixture zeroes MeterState before each test, so a flag or count that creation failed to reset
// would still read as zero. Filling fields with other values first makes such an omission show.
TEST_F(WindowTest, CreationSetsTheStartValuesWhateverTheStateHeld) {
  MeterState.Mode = 'L';
  MeterState.DiagnosticsOpen = true;
  MeterState.FixedLevelMode = true;
  MeterState.Calibrated = true;
  MeterState.ResultShown = true;
  MeterState.DisplayCount = 7;
  MeterState.OpenRp = 5;
  MeterState.StrayInductance = 1;
  AddGoodLines();
  TMainForm& form = Create();

  const TMeterState& s = MeterState;
  EXPECT_EQ(s.VersionText, "1.05");
  EXPECT_EQ(form.Caption(), "Brindavel v1.05");
  EXPECT_EQ(Application.HelpFile, "BRINDAVEL.hlp");
  EXPECT_FALSE(s.Calibrated);
  EXPECT_FALSE(s.DiagnosticsOpen);
  EXPECT_FALSE(s.FixedLevelMode);
  EXPECT_FALSE(s.ResultShown);
  EXPECT_EQ(form.ClientHeight(), 84);
  EXPECT_EQ(s.DisplayCount, 0);
  EXPECT_EQ(s.Mode, 'C');
  EXPECT_EQ(s.LowFrequency, 980);
  EXPECT_EQ(s.HighFrequency, 11025);
  EXPECT_EQ(s.OpenRp, 0.0);
  EXPECT_EQ(s.ShortRs, 0.0);
  EXPECT_EQ(s.StrayCapacitance, 0.0);
  EXPECT_EQ(s.StrayInductance, 0.0);
  EXPECT_EQ(s.SampleRate, 44100);
  EXPECT_EQ(s.BufferBytes, 65536);
  // One FFT bin in hertz: 65536 bytes at 4 bytes per stereo frame are 16384 frames, and 44100 /
  // 16384 = 2.691650390625. The divisor is a power of two, so the quotient is exact in a double
  // and can be compared for equality.
  EXPECT_EQ(s.BinWidth, 2.691650390625);
  EXPECT_TRUE(form.DoubleBuffered());
  EXPECT_TRUE(s.SoundcardOk);
  EXPECT_EQ(s.CalPhase, 0);

  EXPECT_EQ(form.Color(), WindowColour);
  for (const TLabel* l :
       {&form.InfoLabel, &form.ExtraLabel, &form.ResultLabel, &form.DiagnosticsLabel})
    EXPECT_EQ(l->Font->Color, DisplayTextColour) << l->Name;
  EXPECT_EQ(form.ResultShape.BrushColor(), DisplayColour);
  for (const TShape* b :
       {&form.CalShape, &form.HelpShape, &form.LevelShape, &form.FreqShape, &form.KnobShape})
    EXPECT_EQ(b->BrushColor(), ButtonColour) << b->Name;
  for (const TLabel* l : {&form.CalLabel, &form.HelpLabel, &form.LevelLabel, &form.FreqLabel})
    EXPECT_EQ(l->Font->Color, ButtonTextColour) << l->Name;
  for (const TLabel* l : {&form.RLabel, &form.CLabel, &form.LLabel})
    EXPECT_EQ(l->Font->Color, clBlue) << l->Name;
  EXPECT_EQ(form.SelectShape.BrushColor(), clNavy);
  EXPECT_FALSE(form.FreqLabel.Visible());
  EXPECT_FALSE(form.FreqShape.Visible());
  EXPECT_FALSE(form.CalLabel.Visible()) << "shown again with the first result";

  // Capture runs from creation on, before any tone.
  ASSERT_NE(form.WaveIn, nullptr);
  EXPECT_TRUE(form.WaveIn->IsRecording());
  // The whole ring is already queued here; the activation test expects the same 3 after buffers
  // have been handled, which holds only if each one is handed back.
  EXPECT_EQ(Card->QueuedBuffers(), 3u);
  EXPECT_FALSE(Card->SoundPlaying());
}

TEST_F(WindowTest, AGoodStartSetsTheMixerAndPlaysTheToneThenSkipsFiveBuffers) {
  AddGoodLines();
  TMainForm& form = Start();
  const TMeterState& s = MeterState;
  ASSERT_TRUE(s.SoundcardOk);
  EXPECT_EQ(s.SkipBuffers, 5);
  EXPECT_EQ(s.CycleCount, 11);
  EXPECT_FALSE(s.AutoLevelActive);
  EXPECT_EQ(s.CalPhase, 0);
  EXPECT_FALSE(s.Calibrated) << "no file";
  EXPECT_EQ(form.InfoLabel.Caption(), "initialisation");
  EXPECT_FALSE(form.ProgressBar.Visible());

  EXPECT_EQ(form.ToneGen.Frequency(), 980);
  EXPECT_EQ(form.ToneGen.LeftVolume(), 64);
  EXPECT_EQ(form.ToneGen.RightVolume(), 0);
  EXPECT_TRUE(Card->SoundLooping());
  // The left volume is in the low 16 bits and the right in the high 16: 64 * 65535 / 100 =
  // 41942.4, cut to 41942, with zero above it.
  EXPECT_EQ(Card->OutputVolume, 41942u) << "64 % left, the right silent";

  // AddGoodLines left the speakers muted at 30000 and 31000, so both the mute and the two volumes
  // must have been written to get here.
  const auto& speakers = Card->Line(SpeakersLine);
  EXPECT_EQ(speakers.Mute, 0u);
  EXPECT_EQ(speakers.Volume, (std::array<DWORD, 2>{65535, 0}));
  // The only line that starts unmuted, at 20000 and 21000; start-up has to silence it rather than
  // open it.
  const auto& microphone = Card->Line(MicrophoneLine);
  EXPECT_NE(microphone.Mute, 0u);
  EXPECT_EQ(microphone.Volume, (std::array<DWORD, 2>{0, 0}));
  const auto& lineIn = Card->Line(LineInLine);
  EXPECT_EQ(lineIn.Mute, 0u);
  EXPECT_EQ(lineIn.Volume, (std::array<DWORD, 2>{65535, 65535}));
  const auto& waveOut = Card->Line(WaveOutLineId);
  EXPECT_EQ(waveOut.Mute, 0u);
  EXPECT_EQ(waveOut.Volume, (std::array<DWORD, 2>{65535, 0}));

  // Recording started in creation, the mixer was saved before it was changed,
  // and the tone came last.
  EXPECT_LT(FirstCall(*Card, "waveInStart"), FirstCall(*Card, "mixerGetLineInfoA"));
  EXPECT_LT(FirstCall(*Card, "mixerSetControlDetails"), FirstCall(*Card, "PlaySoundA"));
  // The saved arrays are indexed by the mixer's component type counted from the first of its
  // group: speakers are destination 4, line in is source 2. The values are those AddGoodLines set,
  // not the ones start-up wrote afterwards.
  EXPECT_TRUE(SavedDestinations[4].HasMute);
  EXPECT_TRUE(SavedDestinations[4].Muted);
  EXPECT_EQ(SavedSources[2].LeftLevel, 1000);

  // Nothing was fed to the card, so these buffers hold silence. Five bring SkipBuffers from 5 to
  // 0, and the sixth is the first one the meter acts on.
  ASSERT_TRUE(Deliver(5));
  EXPECT_EQ(s.SkipBuffers, 0);
  EXPECT_EQ(form.InfoLabel.Caption(), "initialisation")
      << "the skipped buffers change nothing on show";
  ASSERT_TRUE(Deliver());
  EXPECT_EQ(form.InfoLabel.Caption(), "adjusting level")
      << "silence on the right starts the level search";
  EXPECT_EQ(Card->QueuedBuffers(), 3u) << "every buffer went back";
}

// The command line chooses them between creation and the first activation.
TEST_F(WindowTest, TheModelAndTheAveragingChosenBeforeActivationStay) {
  AddGoodLines();
  TMainForm& form = Create();
  form.ModelCommand(SeriesModel);
  form.AverageCommand(AverageAuto);
  form.Activate();
  ASSERT_TRUE(MeterState.SoundcardOk);
  EXPECT_EQ(MeterState.Model, SeriesModel);
  EXPECT_EQ(MeterState.Average, AverageAuto);
}

TEST_F(WindowTest, TheCalibrationFileIsLoadedAtActivation) {
  // Four lines in the order open resistance, short resistance, stray capacitance, stray
  // inductance. The decimal point and the exponents must survive the reading unchanged, since the
  // values are compared exactly.
  WriteFile("Brindavel.cal", "100000\r\n0.5\r\n2.5E-11\r\n1E-6\r\n");
  AddGoodLines();
  Create();
  EXPECT_FALSE(MeterState.Calibrated) << "not before activation";
  MainForm->Activate();
  EXPECT_TRUE(MeterState.Calibrated);
  EXPECT_EQ(MeterState.OpenRp, 100000);
  EXPECT_EQ(MeterState.ShortRs, 0.5);
  EXPECT_EQ(MeterState.StrayCapacitance, 2.5e-11);
  EXPECT_EQ(MeterState.StrayInductance, 1e-6);
}

// One way for start-up to fail, with what the window must then show.
struct FailureCase {
  const char* Name;
  // Prepares the card before the form exists. It gets the fixture too, because AddGoodLines
  // belongs to that and not to the card.
  std::function<void(WindowTest&, ScriptedSoundSystem&)> Card;
  const char* Cause;
  bool MixerTouched;  // the failure came in activation, after the mixer was saved
};

class StartFailures : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailures, EndInAPassiveWindowThatNamesTheCause) {
  const FailureCase& c = GetParam();
  // A readable file, so that Calibrated shows how far start-up came: it stays false when creation
  // already failed and turns true once activation has read the file.
  WriteFile("Brindavel.cal", "1\r\n2\r\n3\r\n4\r\n");
  // Must come before Start, since creation already counts the devices and opens the capture.
  c.Card(*this, *Card);
  TMainForm& form = Start();

  const TMeterState& s = MeterState;
  EXPECT_FALSE(s.SoundcardOk);
  EXPECT_EQ(form.InfoLabel.Caption(), "soundcard error :");
  EXPECT_EQ(form.ExtraLabel.Caption(), c.Cause);
  EXPECT_TRUE(form.InfoLabel.Visible());
  EXPECT_TRUE(form.ExtraLabel.Visible());
  for (const TControl* hidden :
       std::initializer_list<const TControl*>{&form.ProgressBar, &form.CalLabel, &form.RLabel,
                                              &form.CLabel, &form.LLabel, &form.ResultLabel})
    EXPECT_FALSE(hidden->Visible()) << hidden->Name;
  EXPECT_EQ(form.WaveIn, nullptr) << "the capture is closed";
  EXPECT_FALSE(Card->Started());
  EXPECT_EQ(Card->OpenHandle(), 0u);
  EXPECT_FALSE(Card->SoundPlaying()) << "no tone";
  EXPECT_EQ(form.MixerSaved(), c.MixerTouched);
  // The file is read before the mixer checks, so a failing mixer leaves it loaded.
  EXPECT_EQ(s.Calibrated, c.MixerTouched);
  // The left side is true exactly when the mixer was queried, so a failure in creation must leave
  // the mixer entirely alone.
  EXPECT_EQ(FirstCall(*Card, "mixerGetLineInfoA") < std::ssize(Card->Calls()), c.MixerTouched);
  EXPECT_FALSE(Deliver()) << "no buffer arrives";
}

// Adds one line of each type but the missing one, leaving that absence as the only reason to fail.
void NoLine(ScriptedSoundSystem& card, DWORD missing) {
  for (DWORD type : {Speakers, Microphone, LineIn, WaveOutLine})
    if (type != missing) card.AddLine({.ComponentType = type});
}

INSTANTIATE_TEST_SUITE_P(
    EveryCheck, StartFailures,
    ::testing::Values(
        FailureCase{"NoOutputDevice",
                    [](WindowTest& t, ScriptedSoundSystem& card) {
                      t.AddGoodLines();
                      // The lines are all good, so only the device count can cause the error.
                      card.WaveOutDevices = 0;
                    },
                    "no soundcard detected", false},
        FailureCase{"NoRecordingDevice",
                    [](WindowTest& t, ScriptedSoundSystem& card) {
                      t.AddGoodLines();
                      card.WaveInDevices = 0;
                    },
                    "failed to open soundcard", false},
        FailureCase{"OpenRefused",
                    [](WindowTest& t, ScriptedSoundSystem& card) {
                      t.AddGoodLines();
                      card.FailNext("waveInOpen", MMSYSERR_ALLOCATED);
                    },
                    "failed to open soundcard", false},
        FailureCase{"StartRefused",
                    [](WindowTest& t, ScriptedSoundSystem& card) {
                      t.AddGoodLines();
                      // The open has succeeded by now, so the test's check for a zero handle shows
                      // that a refused start also closes the device again.
                      card.FailNext("waveInStart", MMSYSERR_ERROR);
                    },
                    "failed to open soundcard", false},
        FailureCase{"NoSpeakers",
                    [](WindowTest&, ScriptedSoundSystem& card) { NoLine(card, Speakers); },
                    "no speaker out detected", true},
        FailureCase{"SpeakersWithoutMute",
                    [](WindowTest&, ScriptedSoundSystem& card) {
                      // Speakers that cannot be muted are reported just like absent ones. The
                      // microphone and wave output are left out because start-up does not require
                      // them.
                      card.AddLine({.ComponentType = Speakers, .HasMute = false});
                      card.AddLine({.ComponentType = LineIn});
                    },
                    "no speaker out detected", true},
        FailureCase{"NoLineIn",
                    [](WindowTest&, ScriptedSoundSystem& card) { NoLine(card, LineIn); },
                    "no line in detected", true},
        FailureCase{"MonoLineIn",
                    [](WindowTest&, ScriptedSoundSystem& card) {
                      card.AddLine({.ComponentType = Speakers});
                      card.AddLine({.ComponentType = LineIn, .Channels = 1});
                    },
                    "line in is not stereo", true},
        FailureCase{"NeitherSpeakersNorLineIn",
                    [](WindowTest&, ScriptedSoundSystem& card) {
                      // With both required lines absent, the line in is the one named, which fixes
                      // the precedence between the two messages.
                      card.AddLine({.ComponentType = Microphone});
                    },
                    "no line in detected", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, NoOutputDeviceOpensNoCapture) {
  AddGoodLines();
  Card->WaveOutDevices = 0;
  Start();
  // Equal to the length of the record, meaning that waveInOpen was never called.
  EXPECT_EQ(FirstCall(*Card, "waveInOpen"), std::ssize(Card->Calls()));
}

TEST_F(WindowTest, MicrophoneAndWaveOutputLinesAreOptional) {
  struct Case {
    const char* Name;
    bool Microphone, WaveOut;
  };
  for (const Case& c : {Case{"no microphone", false, true}, Case{"no wave output", true, false},
                        Case{"neither", false, false}}) {
    // Each case needs an empty card, as lines can only be added to the one in use. The fixture
    // remembers just the card active before the first swap, so repeated swaps still restore the
    // right one.
    UseScriptedCard();
    Card->AddLine({.ComponentType = Speakers});
    Card->AddLine({.ComponentType = LineIn});
    if (c.Microphone) Card->AddLine({.ComponentType = Microphone});
    if (c.WaveOut) Card->AddLine({.ComponentType = WaveOutLine});
    TMainForm& form = Start();
    EXPECT_TRUE(MeterState.SoundcardOk) << c.Name;
    EXPECT_EQ(form.InfoLabel.Caption(), "initialisation") << c.Name;
    EXPECT_TRUE(Card->SoundLooping()) << c.Name;
    // The form goes before the next pass replaces the card it records from, and draining keeps its
    // leftover messages out of the next case. TearDown would do this only after the last one.
    Application.DestroyForms();
    Drain();
  }
}

}  // namespace
