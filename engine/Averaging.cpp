#include "engine/Averaging.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/Evaluation.h"
#include "engine/Impedance.h"
#include "engine/MeterState.h"

std::optional<int> AverageNamed(std::string_view word) {
  if (word == "off") return AverageOff;
  if (word == "auto") return AverageAuto;
  if (word.empty() || word.front() < '0' || word.front() > '9') return std::nullopt;
  int count = 0;
  const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), count);
  if (failure != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  if (count < 1 || count > LargestAverage) return std::nullopt;
  return count;
}

int AutoAverageWindow(int count, double uncertainty) {
  if (count >= 1 && uncertainty < AutoAverageTarget) return count;
  return std::clamp(count + 1, 1, AutoAverageLimit);
}

TShortText AverageName(int setting) {
  if (setting == AverageAuto) return TShortText("auto");
  if (setting <= AverageOff) return TShortText("off");
  TShortText text;
  AppendWhole(text, setting);
  return text;
}

void SetAverage(TMeterState& state, int setting) {
  state.Average = setting;
  state.Averager.Restart();
}

void MakeAveragedReading(TMeterState& state, const TEvaluation& e, TReading& raw, TReading& shown) {
  MakeReading(state, e, raw);
  raw.Averaged = 0;
  // A reading that shows no value although its noise would allow one is of
  // another kind or range than the mean: it stands alone, and the mean
  // starts again after it.
  const bool averageable = raw.Valid || !(raw.Uncertainty <= UncertaintyLimit);
  if (state.Average == AverageOff || !averageable) {
    state.Averager.Restart();
    shown = raw;
    return;
  }
  const TAverageKey key{state.Mode,
                        e.Frequency,
                        state.Model,
                        state.ReferenceResistance,
                        state.OpenRp,
                        state.ShortRs,
                        state.StrayCapacitance,
                        state.StrayInductance};
  const int window = state.Average == AverageAuto ? state.AutoWindow : state.Average;
  state.Averager.Add(key, {e.Zm, e.Noise}, window);
  if (state.Averager.Count() == 0) {
    shown = raw;
    return;
  }
  TEvaluation mean = e;
  mean.Zm = state.Averager.Mean();
  mean.Noise = state.Averager.MeanNoise();
  MakeReading(state, mean, shown);
  shown.Averaged = state.Averager.Count();
  // Auto stops growing the mean once its noise is small enough, and keeps
  // that many readings running from then on: more readings divide nothing else.
  if (state.Average == AverageAuto)
    state.AutoWindow = AutoAverageWindow(state.Averager.Count(), shown.NoiseUncertainty);
}
