// The cost of the transform of one recorded buffer, against FFTW. The whole
// buffer handler as the window runs it is timed in benchmarks/form.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/Fourier.h"

#ifdef BRINDAVEL_WITH_FFTW
#include <fftw3.h>
#endif

namespace {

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

}  // namespace
