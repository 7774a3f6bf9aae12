// What the real card's software output gain costs. The player renders the
// meter's tone (96000 frames a second, mono widened to stereo) with the gain
// of each channel as it goes; realtime_percent is the share of the sound's own
// length that rendering it takes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <vector>

#include "platform/sound/alsa/PlayImage.h"

namespace {

TPlayImage MeterTone() {
  TPlayImage image;
  image.SampleRate = 96000;
  image.Channels = 1;
  image.Samples.resize(96000);
  for (std::size_t i = 0; i < image.Samples.size(); ++i) {
    image.Samples[i] = static_cast<std::int16_t>(
        32767 * std::sin(2 * std::numbers::pi * 980 * static_cast<double>(i) / 96000));
  }
  return image;
}

// One second of sound in the player's 10 ms chunks.
void BM_RenderOneSecond(benchmark::State& state) {
  const TPlayImage image = MeterTone();
  std::vector<std::int16_t> out(960 * 2);
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    for (std::size_t first = 0; first < 96000; first += 960) {
      RenderStereo(image, first, 960, 41942u, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["realtime_percent"] =
      benchmark::Counter(100.0 * cpuSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
