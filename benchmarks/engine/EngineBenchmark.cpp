// The cost of the transform of one recorded buffer, against FFTW, and of the
// least-squares fit of both channels beside it, with how far the fit's spread
// stands above that of a plain sine fit. The whole buffer handler as the
// window runs it is timed in benchmarks/form.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/Fourier.h"
#include "engine/ToneFit.h"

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

constexpr int BenchRate = 44100;

// A divider's two channels at `hertz` with Gaussian noise of a few counts.
void DividerChannels(double hertz, unsigned seed, std::vector<std::int16_t>& left,
                     std::vector<std::int16_t>& diff) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const double angle = 2.0 * std::numbers::pi * hertz * static_cast<double>(i) / BenchRate;
    const double right = 12000.0 * std::cos(angle) + noise(random);
    const double l = 4000.0 * std::cos(angle - 0.7) + noise(random);
    left[i] = static_cast<std::int16_t>(std::lround(l));
    diff[i] = static_cast<std::int16_t>(std::lround(right) - left[i]);
  }
}

// Both channels of one buffer, as the meter reads them away from its own two
// frequencies.
void BM_ToneFit(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::int16_t> left(n), diff(n);
  DividerChannels(1000.0, 1, left, diff);
  for (auto _ : state) {
    TToneFit fit = FitTone(left.data(), diff.data(), static_cast<int>(n), 1000.0, BenchRate);
    benchmark::DoNotOptimize(fit);
  }
}
BENCHMARK(BM_ToneFit)->Arg(16384)->Unit(benchmark::kMicrosecond);

// Not a timing: the spread of the ratio the full model reads over that of a
// plain sine fit of the same samples, the worst over frequencies from 20 Hz
// to 20 kHz, as the counter "spread".
void BM_ToneFitSpread(benchmark::State& state) {
  constexpr std::size_t N = 16384;
  std::vector<std::int16_t> left(N), diff(N);
  double worst = 0.0;
  for (const double hertz : {20.0, 75.0, 110.0, 1000.0, 10000.0, 20000.0}) {
    double full = 0.0, plain = 0.0;
    std::complex<double> truth;
    for (unsigned seed = 0; seed <= 64; ++seed) {
      DividerChannels(hertz, seed, left, diff);
      const TToneFit a = FitTone(left.data(), diff.data(), N, hertz, BenchRate);
      const TToneFit b = FitTone(left.data(), diff.data(), N, hertz, BenchRate, false, false);
      if (seed == 0) {
        truth = b.Left / b.Diff;
        continue;
      }
      full += std::norm(a.Left / a.Diff - truth);
      plain += std::norm(b.Left / b.Diff - truth);
    }
    worst = std::max(worst, std::sqrt(full / plain));
  }
  for (auto _ : state) benchmark::DoNotOptimize(worst);
  state.counters["spread"] = worst;
}
BENCHMARK(BM_ToneFitSpread)->Iterations(1);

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
