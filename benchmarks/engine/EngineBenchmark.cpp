// The cost of one recorded buffer: the transform alone, and the whole buffer
// handler as the window runs it. A buffer lasts 16384 / 44100 s = 371.5 ms;
// budget_percent is the share of that time the handler takes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "capture/UWavein.h"
#include "engine/Fourier.h"
#include "form/BufferHandler.h"
#include "platform/sound/CardSystem.h"

#ifdef BRINDAVEL_WITH_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr double BufferSeconds = 16384.0 / 44100.0;

std::vector<std::int16_t> RandomSamples(int n) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-20000, 20000);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(n));
  for (auto& s : samples) s = static_cast<std::int16_t>(sample(random));
  return samples;
}

void BM_WindowedFFT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto samples = RandomSamples(n);
  std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
  for (auto _ : state) {
    Fourier::WindowedFFT(n, Fourier::wtBlackman, samples.data(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowedFFT)->Arg(1024)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_RadixTwoFFT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto samples = RandomSamples(n);
  std::vector<double> in(samples.begin(), samples.end());
  std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
  for (auto _ : state) {
    Fourier::RadixTwoFFT(n, in.data(), Fourier::TwoPi, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RadixTwoFFT)->Arg(16384)->Unit(benchmark::kMicrosecond);

#ifdef BRINDAVEL_WITH_FFTW
// The yardstick: FFTW on the same windowed block, planned once with
// FFTW_MEASURE before the clock starts. Forming the windowed input is timed on
// both sides, as the meter's transform does it too.
struct TFftwDeleter {
  void operator()(void* p) const { fftw_free(p); }
};

std::vector<double> BlackmanWindow(int n) {
  std::vector<double> window(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    window[static_cast<std::size_t>(i)] =
        0.42 - 0.5 * std::cos(Fourier::TwoPi * i / n) + 0.08 * std::cos(Fourier::FourPi * i / n);
  return window;
}

void BM_FftwComplex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto samples = RandomSamples(n);
  const auto window = BlackmanWindow(n);
  const auto size = static_cast<std::size_t>(n);
  std::unique_ptr<fftw_complex, TFftwDeleter> in(fftw_alloc_complex(size));
  std::unique_ptr<fftw_complex, TFftwDeleter> out(fftw_alloc_complex(size));
  fftw_plan plan = fftw_plan_dft_1d(n, in.get(), out.get(), FFTW_BACKWARD, FFTW_MEASURE);
  for (auto _ : state) {
    for (std::size_t i = 0; i < size; ++i) {
      in.get()[i][0] = window[i] * samples[i];
      in.get()[i][1] = 0.0;
    }
    fftw_execute(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}
BENCHMARK(BM_FftwComplex)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_FftwReal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto samples = RandomSamples(n);
  const auto window = BlackmanWindow(n);
  const auto size = static_cast<std::size_t>(n);
  std::unique_ptr<double, TFftwDeleter> in(fftw_alloc_real(size));
  std::unique_ptr<fftw_complex, TFftwDeleter> out(fftw_alloc_complex(size / 2 + 1));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_MEASURE);
  for (auto _ : state) {
    for (std::size_t i = 0; i < size; ++i) in.get()[i] = window[i] * samples[i];
    fftw_execute(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}
BENCHMARK(BM_FftwReal)->Arg(16384)->Unit(benchmark::kMicrosecond);
#endif

// The window's display model, its tone generator and a recorder on the card that
// has nothing: AddNextBuffer answers false at once, so what is timed is the
// handler's own work.
struct THandlerBench {
  THandlerBench() {
    SetActiveCard(nullptr);
    ApplyStartValues(*State);
    State->SkipBuffers = 0;
    State->DiagnosticsOpen = true;
    ToneGen = std::make_unique<TToneGen>();
    ToneGen->Frequency = 980;
    ToneGen->LeftVolume = 64;
    WaveIn = std::make_unique<TWaveIn>(0, State->BufferBytes, 4);
    // 100 nF || 22 kOhm in the divider at 60 % drive.
    Buffer.resize(65536);
    // Z / (Z + 10000) with Z = 22000 / (1 + j w), w = omega R C.
    const double w = 2.0 * std::numbers::pi * 980 * 100e-9 * 22000.0;
    const double re = 1.0 + 10000.0 / 22000.0, im = w * 10000.0 / 22000.0;
    const double gain = 1.0 / std::hypot(re, im);
    const double shift = -std::atan2(im, re);
    for (int i = 0; i < 16384; ++i) {
      const double angle = 2.0 * std::numbers::pi * 980 * i / 44100.0;
      Put(4 * i, std::lround(19661.0 * gain * std::cos(angle + shift)));
      Put(4 * i + 2, std::lround(19661.0 * std::cos(angle)));
    }
    Header.lpData = Buffer.data();
    Header.dwBufferLength = Header.dwBytesRecorded = 65536;
  }
  ~THandlerBench() {
    WaveIn.reset();
    ToneGen.reset();
    SetActiveSoundSystem(nullptr);
  }
  void Put(int at, long value) {
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    Buffer[static_cast<std::size_t>(at)] = static_cast<char>(word & 0xFF);
    Buffer[static_cast<std::size_t>(at) + 1] = static_cast<char>(word >> 8);
  }
  TMessage Message() const { return {0, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(&Header)}; }

  std::unique_ptr<TMeterState> State = std::make_unique<TMeterState>();
  TDisplayModel Display;
  std::unique_ptr<TToneGen> ToneGen;
  std::unique_ptr<TWaveIn> WaveIn;
  std::vector<char> Buffer;
  WAVEHDR Header{};
};

void BM_BufferHandler(benchmark::State& state) {
  THandlerBench bench;
  const TMessage message = bench.Message();
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    HandleBufferFull(message, *bench.State, bench.Display, *bench.ToneGen, bench.WaveIn.get());
    benchmark::ClobberMemory();
  }
  const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.SetItemsProcessed(state.iterations());
  state.counters["budget_percent"] =
      benchmark::Counter(100.0 * cpuSeconds / BufferSeconds, benchmark::Counter::kAvgIterations);
  if (bench.Display.ResultLabel.Caption != "100 nF")
    state.SkipWithError("the handler did not show the reading");
}
BENCHMARK(BM_BufferHandler)->Unit(benchmark::kMillisecond);

// A buffer of the level search: split and peaks only, no transform.
void BM_BufferHandlerLevelSearch(benchmark::State& state) {
  THandlerBench bench;
  const TMessage message = bench.Message();
  for (auto _ : state) {
    bench.State->AutoLevelActive = true;
    bench.State->AutoLevelStep = 1;
    HandleBufferFull(message, *bench.State, bench.Display, *bench.ToneGen, bench.WaveIn.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BufferHandlerLevelSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
