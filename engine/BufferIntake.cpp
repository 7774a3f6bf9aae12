/*
 * Decides what one buffer is used for and does the sample work that this needs. Buffers still to
 * be skipped are only counted; the others are split into channel arrays in the meter state, which
 * the peak levels are then taken from. After that a buffer goes to one user only: whoever plays
 * many tones at once, the level search, or the evaluation and measurement cycle.
 */
#include "engine/BufferIntake.h"

#include <cmath>
#include <cstdlib>

#include "engine/Evaluation.h"
#include "engine/LevelSearch.h"
#include "engine/MeasurementCycle.h"
#include "units/NumberText.h"

namespace {

// Both bytes go through unsigned char, so a low byte of 0x80 or more does not sign-extend into the
// high one: FE FF gives 0xFFFE, which is -2.
std::int16_t SampleAt(const char* p) {
  const auto low = static_cast<unsigned char>(p[0]);
  const auto high = static_cast<unsigned char>(p[1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Widening to int first lets -32768 count as 32768, which 16 bits cannot hold.
int PeakOf(const std::int16_t* samples, int n) {
  int peak = 0;
  for (int i = 0; i < n; ++i) {
    const int level = std::abs(static_cast<int>(samples[i]));
    if (level > peak) peak = level;
  }
  return peak;
}

// Full scale is 32768, so a peak of 16384 shows as 50.0 %.
void ShowPercent(TLabelModel& label, int peak) {
  TShortText text;
  AppendFixed(text, peak * 100 / 32768.0, 1);
  text.Append(" %");
  label.Caption = text.View();
}

}  // namespace

void SplitChannels(TMeterState& state, const char* data) {
  const int n = FrameCount(state);
  for (int i = 0; i < n; ++i) {
    const std::int16_t left = SampleAt(data + 4 * i);
    const std::int16_t right = SampleAt(data + 4 * i + 2);
    state.LeftSamples[i] = left;
    state.RightSamples[i] = right;
    // The subtraction is done in int and then cut to 16 bits: right 30000 and left -30000 give
    // 60000, stored as -5536.
    state.DiffSamples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(right - left));
  }
}

void TakePeaks(TMeterState& state) {
  const int n = FrameCount(state);
  state.PeakLeft = PeakOf(state.LeftSamples.data(), n);
  state.PeakRight = PeakOf(state.RightSamples.data(), n);
}

void ShowDiagnostics(const TMeterState& state, TDisplayModel& display, int leftVolume) {
  if (!state.DiagnosticsOpen) return;
  ShowPercent(display.LineRightLabel, state.PeakRight);
  ShowPercent(display.LineLeftLabel, state.PeakLeft);
  TShortText speaker;
  AppendWhole(speaker, leftVolume);
  speaker.Append(" %");
  display.SpeakerLabel.Caption = speaker.View();
}

TMeterStep TakeBuffer(TMeterState& state, TDisplayModel& display, const char* data, long bytes,
                      const TToneReading& tone) {
  if (state.SkipBuffers > 0) {
    --state.SkipBuffers;
    // Skipped buffers move the progress bar too.
    ++state.ProgressCount;
    return {};
  }
  // A buffer that cannot hold a whole pass is not read at all: half a reading
  // would show as a wrong value.
  if (data == nullptr || bytes / 4 < FrameCount(state)) return {};
  SplitChannels(state, data);
  TakePeaks(state);
  ShowDiagnostics(state, display, tone.LeftVolume);
  // Many tones at once are read whole by whoever plays them: the meter's own
  // reading of one, or a level search on its peaks, would disturb them.
  if (tone.Wave) {
    TMeterStep step;
    step.SamplesForOthers = true;
    return step;
  }

  CheckLevelTrigger(state, display, tone.LeftVolume);
  // The flag is read after the trigger check, so a change made there already counts for this
  // buffer.
  if (state.AutoLevelActive) return {LevelSearchStep(state, display)};
  const TEvaluation result = EvaluateBuffer(state, tone.Played());
  return RunMeasurementCycle(state, display, result);
}

void ShowProgress(const TMeterState& state, TDisplayModel& display) {
  if (!display.ProgressBar.Visible) return;
  // With step 1's scale of 100/24, a count of 7 gives 29.17 and shows as 29.
  display.ProgressBar.Position =
      static_cast<int>(std::nearbyint(state.ProgressCount * state.ProgressScale));
}
