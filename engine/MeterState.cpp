/*
 * Fills the meter's state record with its starting values and derives buffer size, bin width, test
 * frequency and frame count. The chosen sample rate sits in a file-local variable that creation
 * copies into a record, so a rate selected later reaches that record only when the creation values
 * are applied again.
 */
#include "engine/MeterState.h"

#include <algorithm>
#include <iterator>

#include "engine/TestFrequencies.h"
#include "engine/Version.h"

TMeterState MeterState;

namespace {

std::int32_t ChosenSampleRate = StartSampleRate;

}  // namespace

bool SelectSampleRate(std::int32_t rate) {
  if (std::ranges::find(SampleRates, rate) == std::end(SampleRates)) return false;
  ChosenSampleRate = rate;
  // 45 % of the rate, just under half of it, but not below BandTopAt44100: 96000 gives 43200 Hz.
  HighestTestFrequency = std::max(BandTopAt44100, static_cast<int>(rate * 45LL / 100));
  return true;
}

std::int32_t SelectedSampleRate() { return ChosenSampleRate; }

std::int32_t BufferBytesAt(std::int32_t rate) {
  if (rate >= 176400) return 4 * StartBufferBytes;
  if (rate >= 88200) return 2 * StartBufferBytes;
  return StartBufferBytes;
}

// ReferenceResistance, ReferenceTolerance and Estimator are not touched here, so values set
// earlier survive.
void ApplyCreationValues(TMeterState& state) {
  state.VersionText = VersionText;
  state.Calibrated = false;
  state.DiagnosticsOpen = false;
  state.FixedLevelMode = false;
  state.DisplayCount = 0;
  // The settings the command line gives between creation and activation.
  state.Model = StartModel;
  state.Average = AverageOff;
  state.Mode = StartMode;
  state.LowFrequency = StartLowFrequency;
  state.HighFrequency = StartHighFrequency;
  state.FrequencyChoice = {};
  state.OpenRp = 0.0;
  state.ShortRs = 0.0;
  state.StrayCapacitance = 0.0;
  state.StrayInductance = 0.0;
  state.Calibrations.clear();
  state.ChannelLow = state.ChannelHigh = 1.0;
  state.ChannelLowHz = state.ChannelHighHz = state.ChannelError = 0.0;
  state.ChannelTable.clear();
  state.CalibrationWanted = false;
  state.SampleRate = ChosenSampleRate;
  state.BufferBytes = BufferBytesAt(ChosenSampleRate);
  // Rate over frames, at 4 bytes a stereo frame: 4 * 44100 / 65536 is about 2.69 Hz.
  state.BinWidth = 4.0 * state.SampleRate / state.BufferBytes;
  state.ResultShown = false;
  state.ToneStarted = false;
  state.ToneForOthers = false;
}

void ApplyMeasuringValues(TMeterState& state) {
  state.ToneStarted = true;
  state.SkipBuffers = StartSkipBuffers;
  state.CycleCount = CycleMeasuring;
  state.AutoLevelActive = false;
  state.Hold = false;
  state.RelativeActive = false;
  state.Reading = TReading{};
  state.RawReading = state.Reading;
  state.Averager.Restart();
}

void ApplyStartValues(TMeterState& state) {
  ApplyCreationValues(state);
  // Must come second: creation clears ToneStarted, this sets it.
  ApplyMeasuringValues(state);
}

int MeasuringFrequency(const TMeterState& state, char mode) {
  // A choice without a positive frequency falls back to the mode's own; R shares the low one with
  // C.
  if (state.FrequencyChoice.Kind != TFrequencyChoice::fcDefault && state.FrequencyChoice.Hertz > 0)
    return state.FrequencyChoice.Hertz;
  return mode == 'L' ? state.HighFrequency : state.LowFrequency;
}

int FrameCount(const TMeterState& state) {
  const int frames = state.BufferBytes / 4;
  if (frames < 0) return 0;
  // At 192000 the buffer is 262144 bytes, 65536 frames, exactly the limit.
  return frames > LargestTransform ? LargestTransform : frames;
}
