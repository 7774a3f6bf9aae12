/*
 * Brings the meter from defaults to a running measurement in two stages. FormCreate fills the
 * shared meter state and starts capture; FormActivate then loads the calibration, sets the mixer
 * lines and starts the tone. SoundcardOk links the stages: ShowSoundcardError clears it, and
 * FormActivate goes no further once it is false. FormCreate must therefore run first.
 */
#include "capture/SoundcardUnit.h"
#include "engine/MeterState.h"
#include "engine/NumberText.h"
#include "platform/sound/MMSystem.h"
#include "platform/ui/Application.h"
#include "window/MainForm.h"

// A calibration file needs a single character here, so an empty or multi-byte separator falls back
// to a point.
char CalibrationSeparator() {
  const std::string_view separator = DecimalSeparator();
  return separator.size() == 1 ? separator[0] : '.';
}

void TMainForm::FormCreate() {
  TMeterState& s = MeterState;
  s.VersionText = StartVersionText;
  Caption = "Brindavel v" + s.VersionText;
  Application.HelpFile = HelpFileName;
  s.Calibrated = false;
  s.DiagnosticsOpen = false;
  s.FixedLevelMode = false;
  ClientHeight = ClosedClientHeight;
  s.DisplayCount = 0;
  s.Mode = StartMode;
  s.LowFrequency = StartLowFrequency;
  s.HighFrequency = StartHighFrequency;
  s.StrayInductance = 0.0;
  s.StrayCapacitance = 0.0;
  s.OpenRp = 0.0;
  s.ShortRs = 0.0;
  ApplyColours();
  FreqLabel.Visible = false;
  FreqShape.Visible = false;
  CalLabel.Visible = false;
  DoubleBuffered = true;
  s.SampleRate = StartSampleRate;
  s.BufferBytes = StartBufferBytes;
  // The 4.0 keeps the division in floating point. As an illustration, a rate of 48000 with 16384
  // bytes gives 11.71875.
  s.BinWidth = 4.0 * s.SampleRate / s.BufferBytes;
  s.ResultShown = false;
  s.SoundcardOk = false;

  if (waveOutGetNumDevs() == 0) {
    ShowSoundcardError("no soundcard detected");
    return;
  }
  // StartCapture is tried only if OpenCapture succeeded; a failure of either leaves SoundcardOk
  // false and leads to CloseCapture below.
  if (OpenCapture(s.SampleRate, s.BufferBytes) && StartCapture()) s.SoundcardOk = true;
  if (!s.SoundcardOk) {
    ShowSoundcardError("failed to open soundcard");
    CloseCapture();
  }
}

void TMainForm::ApplyColours() {
  Color = WindowColour;
  for (TLabel* text : {&InfoLabel, &ExtraLabel, &ResultLabel, &DiagnosticsLabel})
    SetFontColour(*text, DisplayTextColour);
  ResultShape.BrushColor = DisplayColour;
  for (TShape* button : {&CalShape, &HelpShape, &LevelShape, &FreqShape, &KnobShape})
    button->BrushColor = ButtonColour;
  for (TLabel* button : {&CalLabel, &HelpLabel, &LevelLabel, &FreqLabel})
    SetFontColour(*button, ButtonTextColour);
}

void TMainForm::ShowSoundcardError(const std::string& cause) {
  InfoLabel.Caption = "soundcard error :";
  ExtraLabel.Caption = cause;
  InfoLabel.Visible = true;
  ExtraLabel.Visible = true;
  // The list type is spelled out because pointers to different control classes would not deduce to
  // one element type.
  for (TControl* c :
       std::initializer_list<TControl*>{&ProgressBar, &CalLabel, &RLabel, &CLabel, &LLabel})
    c->Visible = false;
  MeterState.SoundcardOk = false;
}

void TMainForm::FormActivate() {
  TMeterState& s = MeterState;
  if (!s.SoundcardOk) return;

  LoadCalibration();
  // The mixer state is saved before the first mute or volume change below, while it still holds
  // the user's settings.
  SaveMixerState();
  MixerStateSaved = true;

  if (LineHasMute(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, false);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 65535, 0);
  } else {
    // An error does not return at once: the remaining lines are still set, and a later error
    // replaces this cause on the display. A missing microphone or wave-out line is not an error.
    ShowSoundcardError("no speaker out detected");
  }
  if (LineHasMute(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, true);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0, 0);
  }
  if (LineHasMute(MIXERLINE_COMPONENTTYPE_SRC_LINE)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_SRC_LINE, false);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, 65535, 65535);
    if (!StereoVolumeOk) ShowSoundcardError("line in is not stereo");
  } else {
    ShowSoundcardError("no line in detected");
  }
  if (LineHasMute(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, false);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 65535, 0);
  }

  // Catches a failure from any of the line checks above, before the tone starts.
  if (!s.SoundcardOk) {
    CloseCapture();
    return;
  }
  ToneGen.Frequency = static_cast<std::int16_t>(s.LowFrequency);
  ToneGen.LeftVolume = 64;
  ToneGen.RightVolume = 0;
  ToneGen.Play();
  s.SkipBuffers = StartSkipBuffers;
  s.CycleCount = CycleMeasuring;
  s.AutoLevelActive = false;
  InfoLabel.Caption = "initialisation";
  ProgressBar.Visible = false;
  Measuring = true;
  if (PlaybackFailed()) PlaybackStopped();
}

// Without a loaded file the zeros from FormCreate stay. The four values are taken over even when
// the file is not marked calibrated, and the flag is only ever raised here.
void TMainForm::LoadCalibration() {
  const auto loaded = CalibrationFile::Load(CalibrationSeparator());
  if (!loaded) return;
  TMeterState& s = MeterState;
  s.OpenRp = loaded->Values.OpenRp;
  s.ShortRs = loaded->Values.ShortRs;
  s.StrayCapacitance = loaded->Values.StrayCapacitance;
  s.StrayInductance = loaded->Values.StrayInductance;
  if (loaded->Calibrated) s.Calibrated = true;
}
