/*
 * Brings the meter up in two steps, tied together by SoundcardOk in the shared meter state.
 * FormCreate builds the meter, dresses the window and starts capture. FormActivate goes on only if
 * that worked: it loads the calibration, saves the mixer, sets its lines and then starts
 * measuring. MixerStateSaved, Measuring and the calibration fields set on the way tell FormClose
 * what to put back or write.
 */
#include "capture/SoundcardUnit.h"
#include "engine/CalibrationCommands.h"
#include "engine/Commands.h"
#include "engine/MeterState.h"
#include "form/MainForm.h"
#include "platform/sound/MMSystem.h"
#include "platform/ui/Application.h"
#include "units/NumberText.h"

char CalibrationSeparator() {
  const std::string_view separator = DecimalSeparator();
  // A separator that is empty or longer than one character falls back to '.', while "," gives ','.
  // Loading and saving both ask here, so they follow the same rule.
  return separator.size() == 1 ? separator[0] : '.';
}

void TMainForm::FormCreate() {
  const TMeterState& s = MeterState;
  CreateMeter(MeterState, Display);
  ShowDisplay();
  Caption = "Brindavel v" + s.VersionText;
  Application.HelpFile = HelpFileName;
  ClientHeight = ClosedClientHeight;
  ApplyColours();
  DoubleBuffered = true;

  if (waveOutGetNumDevs() == 0) {
    ShowSoundcardError("no soundcard detected");
    return;
  }
  // The && keeps StartCapture from running on a device that did not open; either failure reaches
  // the meter as false.
  TakeCaptureStart(MeterState, Display, OpenCapture(s.SampleRate, s.BufferBytes) && StartCapture());
  ShowDisplay();
  if (!s.SoundcardOk) CloseCapture();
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
  ::ShowSoundcardError(MeterState, Display, cause);
  ShowDisplay();
}

namespace {

// Only a line whose state is saved is changed: it has to be put back.
bool Saved(DWORD componentType) {
  SavedLineState* entry = nullptr;
  return SavedStateOf(componentType, entry);
}

}  // namespace

void TMainForm::FormActivate() {
  const TMeterState& s = MeterState;
  if (!s.SoundcardOk) return;

  LoadCalibration();
  SaveMixerState();
  // Set before the first line is changed, so closing restores the mixer even when a check below
  // fails.
  MixerStateSaved = true;

  if (LineHasMute(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) &&
      Saved(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, false);
    // Left at full level, right at 0; line in below gets both channels at full.
    SetLineVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 65535, 0);
  } else {
    ShowSoundcardError("no speaker out detected");
  }
  if (LineHasMute(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) &&
      Saved(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, true);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0, 0);
  }
  if (LineHasMute(MIXERLINE_COMPONENTTYPE_SRC_LINE) && Saved(MIXERLINE_COMPONENTTYPE_SRC_LINE)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_SRC_LINE, false);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, 65535, 65535);
    if (!StereoVolumeOk) ShowSoundcardError("line in is not stereo");
  } else {
    ShowSoundcardError("no line in detected");
  }
  if (LineHasMute(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) &&
      Saved(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)) {
    SetLineMute(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, false);
    SetLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 65535, 0);
  }

  // The line checks above don't return on failure, so SoundcardOk is read again before measuring
  // starts.
  if (!s.SoundcardOk) {
    CloseCapture();
    return;
  }
  Apply(StartMeasuring(MeterState, Display));
  Measuring = true;
  if (PlaybackFailed()) PlaybackStopped();
}

void TMainForm::LoadCalibration() {
  const auto loaded = CalibrationFile::Load(CalibrationSeparator());
  if (!loaded) return;
  // Kept even when the file holds no calibration, because SaveCalibration hands it to SaveOver.
  CalibrationFound = loaded->Found;
  if (loaded->Calibrated) {
    // The copy lets closing skip the save when nothing changed.
    CalibrationLoaded = loaded->Set;
    LoadCalibrations(MeterState, loaded->Set);
  }
}
