#include "engine/BufferIntake.h"

#include <cmath>
#include <cstdlib>

#include "engine/Evaluation.h"
#include "engine/LevelSearch.h"
#include "engine/MeasurementCycle.h"
#include "engine/NumberText.h"

namespace {

std::int16_t SampleAt(const char* p) {
  const auto low = static_cast<unsigned char>(p[0]);
  const auto high = static_cast<unsigned char>(p[1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

int PeakOf(const std::int16_t* samples, int n) {
  int peak = 0;
  for (int i = 0; i < n; ++i) {
    const int level = std::abs(static_cast<int>(samples[i]));
    if (level > peak) peak = level;
  }
  return peak;
}

void ShowPercent(TLabel& label, int peak) {
  TShortText text;
  AppendFixed(text, peak * 100 / 32768.0, 1);
  text.Append(" %");
  label.Caption = text.View();
}

}  // namespace

void SplitChannels(TMeterState& state, const char* data, int frames) {
  const int n = FrameCount(state);
  if (frames > n) frames = n;
  if (frames < 0 || data == nullptr) frames = 0;
  for (int i = 0; i < frames; ++i) {
    const std::int16_t left = SampleAt(data + 4 * i);
    const std::int16_t right = SampleAt(data + 4 * i + 2);
    state.LeftSamples[i] = left;
    state.RightSamples[i] = right;
    state.DiffSamples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(right - left));
  }
  for (int i = frames; i < n; ++i) {
    state.LeftSamples[i] = 0;
    state.RightSamples[i] = 0;
    state.DiffSamples[i] = 0;
  }
}

void TakePeaks(TMeterState& state) {
  const int n = FrameCount(state);
  state.PeakLeft = PeakOf(state.LeftSamples.data(), n);
  state.PeakRight = PeakOf(state.RightSamples.data(), n);
}

void ShowDiagnostics(const TMeterState& state, TDisplayControls& display, int leftVolume) {
  if (!state.DiagnosticsOpen) return;
  ShowPercent(display.LineRightLabel, state.PeakRight);
  ShowPercent(display.LineLeftLabel, state.PeakLeft);
  TShortText speaker;
  AppendWhole(speaker, leftVolume);
  speaker.Append(" %");
  display.SpeakerLabel.Caption = speaker.View();
}

TToneChange TakeBuffer(TMeterState& state, TDisplayControls& display, const char* data, long bytes,
                       const TToneReading& tone) {
  if (state.SkipBuffers > 0) {
    --state.SkipBuffers;
    ++state.ProgressCount;
    return {};
  }
  const long frames = bytes / 4;
  SplitChannels(state, data, frames < LargestTransform ? static_cast<int>(frames) : LargestTransform);
  TakePeaks(state);
  ShowDiagnostics(state, display, tone.LeftVolume);

  CheckLevelTrigger(state, display, tone.LeftVolume);
  if (state.AutoLevelActive) return LevelSearchStep(state, display);
  const TEvaluation result = EvaluateBuffer(state, tone.Frequency);
  return RunMeasurementCycle(state, display, result);
}

void ShowProgress(const TMeterState& state, TDisplayControls& display) {
  if (!display.ProgressBar.Visible) return;
  display.ProgressBar.Position = static_cast<int>(std::nearbyint(state.ProgressCount * state.ProgressScale));
}
