// What a build of the tone costs. The meter rebuilds its one-second image at
// every change of test frequency, between two recorded buffers (371.5 ms
// each); budget_percent is the share of one buffer's time the build takes.

#include <benchmark/benchmark.h>

#include <ctime>

#include "tonegen/ToneGen.h"
#include "tonegen/WindowToneGen.h"

namespace {

constexpr double BufferSeconds = 16384.0 / 44100.0;

void BM_WindowToneBuild(benchmark::State& state) {
  TToneGen tone;
  tone.ReadSettings(WindowToneGenSettings());
  tone.Frequency = static_cast<std::int16_t>(state.range(0));
  const std::clock_t start = std::clock();
  for (auto _ : state) benchmark::DoNotOptimize(tone.Prepare());
  const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["budget_percent"] =
      benchmark::Counter(100.0 * cpuSeconds / BufferSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowToneBuild)->Arg(980)->Arg(11025)->Unit(benchmark::kMillisecond);

// Every waveform alone, one second at 96000 per second.
void BM_Waveform(benchmark::State& state) {
  TToneGen tone;
  tone.Duration = 1000;
  tone.Waveform = static_cast<TTGWave>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tone.Prepare());
  state.SetItemsProcessed(state.iterations() * 96000);
}
BENCHMARK(BM_Waveform)->DenseRange(tgSine, tgNoise)->Unit(benchmark::kMillisecond);

// The largest image: 32767 ms, 16-bit stereo at 96000 per second, the main
// tone and all eight partials, with the envelope.
void BM_LargestImage(benchmark::State& state) {
  TToneGen tone;
  tone.Duration = 32767;
  tone.Stereo = true;
  for (int level = 0; level < AMLevelCount; ++level) {
    tone.SetAMParameter(static_cast<TTGAMLevel>(level), 10, 0.5f * (level + 1),
                        static_cast<TTGWave>(level % 5));
  }
  for (auto _ : state) benchmark::DoNotOptimize(tone.PrepareADSR());
  state.SetItemsProcessed(state.iterations() * 3145632);
}
BENCHMARK(BM_LargestImage)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
