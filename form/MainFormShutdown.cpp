// Closing undoes what start-up did to the machine and keeps the calibration.

#include "capture/SoundcardUnit.h"
#include "engine/CalibrationCommands.h"
#include "engine/MeterState.h"
#include "form/MainForm.h"

namespace {

struct TRestoredVolume {
  DWORD ComponentType;
  const SavedLineState& Entry;
};

// A setting that fails once is tried again: the user's mixer is not left as
// the meter set it for one refused call.
void PutBackMute(DWORD componentType, bool muted) {
  if (!SetLineMute(componentType, muted)) SetLineMute(componentType, muted);
}

}  // namespace

void TMainForm::FormClose(TCloseAction&) {
  if (MeterState.SoundcardOk) {
    CloseCapture();
    ToneGen.Stop();
  }
  // A start-up check that failed after the mixer was changed, or a recorder
  // that stopped on an error, still leaves the user's mixer as it was found.
  if (MixerStateSaved) RestoreMixerState();
  if (Measuring) SaveCalibration();
}

void TMainForm::RestoreMixerState() {
  for (DWORD t = 0; t < SavedDestinations.size(); ++t)
    if (SavedDestinations[t].HasMute)
      PutBackMute(MIXERLINE_COMPONENTTYPE_DST_FIRST + t, SavedDestinations[t].Muted);
  for (DWORD t = 0; t < SavedSources.size(); ++t)
    if (SavedSources[t].HasMute)
      PutBackMute(MIXERLINE_COMPONENTTYPE_SRC_FIRST + t, SavedSources[t].Muted);

  // The microphone keeps the volume 0 that start-up gave it.
  const TRestoredVolume volumes[] = {
      {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
       SavedDestinations[MIXERLINE_COMPONENTTYPE_DST_SPEAKERS - MIXERLINE_COMPONENTTYPE_DST_FIRST]},
      {MIXERLINE_COMPONENTTYPE_SRC_LINE,
       SavedSources[MIXERLINE_COMPONENTTYPE_SRC_LINE - MIXERLINE_COMPONENTTYPE_SRC_FIRST]},
      {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
       SavedSources[MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT - MIXERLINE_COMPONENTTYPE_SRC_FIRST]},
  };
  for (const TRestoredVolume& v : volumes)
    if (v.Entry.HasMute && !SetLineVolume(v.ComponentType, v.Entry.LeftLevel, v.Entry.RightLevel))
      SetLineVolume(v.ComponentType, v.Entry.LeftLevel, v.Entry.RightLevel);
}

void TMainForm::SaveCalibration() {
  // The kept calibrations: one that runs joins them only when it completes,
  // so its running sums never become the next start's calibration.
  const TCalibrationSet kept = CalibrationsKept(MeterState);
  if (kept.empty()) return;
  // A run that did not change the calibrations leaves the file to whoever did.
  if (CalibrationLoaded &&
      NamedReferences(*CalibrationLoaded, MeterState.ReferenceResistance) == kept)
    return;
  CalibrationSave = CalibrationFile::SaveOver(CalibrationFound, kept, CalibrationSeparator());
}
