#include "sweep/Multitone.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_halfcomplex.h>
#include <gsl/gsl_fft_real.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>

bool ParseSweepMethod(std::string_view text, TSweepMethod& method, std::string& error) {
  if (text == "stepped") {
    method = TSweepMethod::smStepped;
    return true;
  }
  if (text == "multitone") {
    method = TSweepMethod::smMultitone;
    return true;
  }
  error = "--sweep-method takes stepped or multitone";
  return false;
}

namespace {

// A failure of the transforms is an answer, never the end of the program.
void QuietTransforms() {
  static std::once_flag once;
  std::call_once(once, [] { gsl_set_error_handler_off(); });
}

// A whole block's mixed-radix transforms, both ways, with their tables made
// once: every rate is a product of small primes.
class TBlockTransforms {
 public:
  explicit TBlockTransforms(int frames)
      : Frames(static_cast<std::size_t>(frames)),
        Forward(gsl_fft_real_wavetable_alloc(Frames)),
        Inverse(gsl_fft_halfcomplex_wavetable_alloc(Frames)),
        Work(gsl_fft_real_workspace_alloc(Frames)) {
    QuietTransforms();
  }
  ~TBlockTransforms() {
    gsl_fft_real_wavetable_free(Forward);
    gsl_fft_halfcomplex_wavetable_free(Inverse);
    gsl_fft_real_workspace_free(Work);
  }
  TBlockTransforms(const TBlockTransforms&) = delete;
  TBlockTransforms& operator=(const TBlockTransforms&) = delete;

  // The sum of the plan's tones, each cos(2 pi m n / M + phase).
  std::vector<double> Synthesise(const TMultitonePlan& plan) {
    std::vector<double> x(Frames, 0.0);
    if (!Ready()) return x;
    const double half = static_cast<double>(Frames) / 2.0;
    for (std::size_t k = 0; k < plan.Bins.size(); ++k) {
      const auto m = static_cast<std::size_t>(plan.Bins[k]);
      x[2 * m - 1] = half * std::cos(plan.Phases[k]);
      x[2 * m] = half * std::sin(plan.Phases[k]);
    }
    if (gsl_fft_halfcomplex_inverse(x.data(), 1, Frames, Inverse, Work) != 0)
      std::fill(x.begin(), x.end(), 0.0);
    return x;
  }
  // The rectangular transform of x (one whole block) at each of the bins.
  std::vector<double> Phases(std::vector<double> x, const std::vector<int>& bins) {
    std::vector<double> phases(bins.size(), 0.0);
    if (!Ready() || gsl_fft_real_transform(x.data(), 1, Frames, Forward, Work) != 0) return phases;
    for (std::size_t k = 0; k < bins.size(); ++k) {
      const auto m = static_cast<std::size_t>(bins[k]);
      phases[k] = std::atan2(x[2 * m], x[2 * m - 1]);
    }
    return phases;
  }

 private:
  bool Ready() const { return Forward != nullptr && Inverse != nullptr && Work != nullptr; }
  std::size_t Frames;
  gsl_fft_real_wavetable* Forward;
  gsl_fft_halfcomplex_wavetable* Inverse;
  gsl_fft_real_workspace* Work;
};

double Peak(const std::vector<double>& x) {
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

// Bins beside each tone that hold no tone, nor the mains' hum: what they read
// is the noise the tone's bin carries too.
constexpr int NoiseBinsEachSide = 8;
bool HumBin(int m) { return m == 50 || m == 60 || m == 100 || m == 120; }

std::vector<int> EmptyBinsBeside(int m, const std::set<int>& tones, int frames) {
  std::vector<int> bins;
  for (int side : {-1, 1}) {
    int found = 0;
    for (int b = m + side; b > 0 && b < frames / 2 && found < NoiseBinsEachSide; b += side) {
      if (tones.contains(b) || HumBin(b)) continue;
      bins.push_back(b);
      ++found;
    }
  }
  return bins;
}

// Each tone's empty bins, in the plan's order.
std::vector<std::vector<int>> EmptyBinsOf(const TMultitonePlan& plan) {
  const std::set<int> tones(plan.Bins.begin(), plan.Bins.end());
  std::vector<std::vector<int>> bins;
  for (const int m : plan.Bins) bins.push_back(EmptyBinsBeside(m, tones, plan.BlockFrames));
  return bins;
}

}  // namespace

// Both channels' whole spectra of one block at once, by a mixed-radix
// transform of the block's own length: every rate is a product of small
// primes. The tables and the room are made once, for every block.
class TMultitoneSpectra {
 public:
  explicit TMultitoneSpectra(int frames)
      : Frames(frames),
        Table(gsl_fft_real_wavetable_alloc(static_cast<std::size_t>(frames))),
        Work(gsl_fft_real_workspace_alloc(static_cast<std::size_t>(frames))),
        Left(static_cast<std::size_t>(frames)),
        Diff(static_cast<std::size_t>(frames)) {
    QuietTransforms();
  }
  ~TMultitoneSpectra() {
    gsl_fft_real_wavetable_free(Table);
    gsl_fft_real_workspace_free(Work);
  }
  TMultitoneSpectra(const TMultitoneSpectra&) = delete;
  TMultitoneSpectra& operator=(const TMultitoneSpectra&) = delete;

  bool Transform(const std::int16_t* left, const std::int16_t* diff) {
    if (Table == nullptr || Work == nullptr) return false;
    std::copy(left, left + Frames, Left.begin());
    std::copy(diff, diff + Frames, Diff.begin());
    const auto n = static_cast<std::size_t>(Frames);
    return gsl_fft_real_transform(Left.data(), 1, n, Table, Work) == 0 &&
           gsl_fft_real_transform(Diff.data(), 1, n, Table, Work) == 0;
  }
  // Bin m, 0 < m < frames / 2, as a transform with e^(-j 2 pi m n / M) gives it.
  std::complex<double> LeftAt(int m) const { return At(Left, m); }
  std::complex<double> DiffAt(int m) const { return At(Diff, m); }

 private:
  static std::complex<double> At(const std::vector<double>& x, int m) {
    const auto i = static_cast<std::size_t>(m);
    return {x[2 * i - 1], x[2 * i]};
  }
  int Frames;
  gsl_fft_real_wavetable* Table;
  gsl_fft_real_workspace* Work;
  std::vector<double> Left, Diff;
};

namespace {

TMultitoneBlock ReadBins(const TMultitoneSpectra& spectra, const TMultitonePlan& plan,
                         const std::vector<std::vector<int>>& emptyBins) {
  TMultitoneBlock block;
  const double nan = std::nan("");
  for (std::size_t k = 0; k < plan.Bins.size(); ++k) {
    const std::complex<double> l = spectra.LeftAt(plan.Bins[k]), d = spectra.DiffAt(plan.Bins[k]);
    double noiseL = 0.0, noiseD = 0.0;
    const std::vector<int>& empty = emptyBins[k];
    for (const int b : empty) {
      noiseL += std::norm(spectra.LeftAt(b));
      noiseD += std::norm(spectra.DiffAt(b));
    }
    if (std::abs(l) == 0.0 || std::abs(d) == 0.0 || empty.empty()) {
      block.Ratio.emplace_back(nan, nan);
      block.Noise.push_back(nan);
      continue;
    }
    // Tones on a common period leave the rounding of the samples on their own
    // harmonics, not beside them: the noise is never taken below the rounding's.
    const auto n = static_cast<double>(empty.size());
    const double rounding = plan.BlockFrames / 12.0;
    const double perBinL = std::max(noiseL / n, rounding), perBinD = std::max(noiseD / n, rounding);
    // A bin's complex noise splits evenly between its real and imaginary part.
    block.Ratio.push_back(l / d);
    block.Noise.push_back(std::sqrt((perBinL / std::norm(l) + perBinD / std::norm(d)) / 2.0));
  }
  return block;
}

}  // namespace

TMultitonePlan PlanMultitone(const std::vector<double>& frequencies, int rate) {
  TMultitonePlan plan;
  plan.BlockFrames = rate;
  std::set<int> taken;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const double f = frequencies[i];
    const long m = std::isfinite(f) ? std::lround(f) : 0;
    if (m <= 0 || 2 * m >= rate || taken.contains(static_cast<int>(m))) {
      plan.Stepped.push_back(i);
      continue;
    }
    taken.insert(static_cast<int>(m));
    plan.Bins.push_back(static_cast<int>(m));
    plan.Points.push_back(i);
  }
  const std::size_t count = plan.Bins.size();
  // Each tone's group delay grows with its place in the plan, so that the sum
  // sweeps through the tones as a chirp would and they peak at different times.
  for (std::size_t k = 0; k < count; ++k)
    plan.Phases.push_back(k == 0 ? 0.0
                                 : plan.Phases[k - 1] - 2.0 * std::numbers::pi *
                                                            (static_cast<double>(k) - 0.5) /
                                                            static_cast<double>(count) *
                                                            (plan.Bins[k] - plan.Bins[k - 1]));
  if (count < 2) return plan;

  // Tones closer than the block can part in time (the lowest decade) still
  // meet in phase now and then; clipping the sum and taking the phases it is
  // left with lowers that peak a little at each round. The best round is kept.
  TBlockTransforms transforms(plan.BlockFrames);
  std::vector<double> best = plan.Phases;
  std::vector<double> x = transforms.Synthesise(plan);
  double bestCrest = CrestFactor(x);
  constexpr int Rounds = 8;
  constexpr double ClipAt = 1.2;  // times the rms
  for (int round = 0; round < Rounds; ++round) {
    const double clip = ClipAt * Peak(x) / CrestFactor(x);
    for (double& v : x) v = std::clamp(v, -clip, clip);
    plan.Phases = transforms.Phases(x, plan.Bins);
    x = transforms.Synthesise(plan);
    const double crest = CrestFactor(x);
    if (crest < bestCrest) {
      bestCrest = crest;
      best = plan.Phases;
    }
  }
  plan.Phases = best;
  return plan;
}

std::vector<double> MultitoneSignal(const TMultitonePlan& plan) {
  if (plan.BlockFrames <= 0) return {};
  std::vector<double> x = TBlockTransforms(plan.BlockFrames).Synthesise(plan);
  const double peak = Peak(x);
  if (peak > 0.0)
    for (double& v : x) v /= peak;
  return x;
}

double CrestFactor(const std::vector<double>& signal) {
  double power = 0.0;
  for (double v : signal) power += v * v;
  if (signal.empty() || power <= 0.0) return 0.0;
  return Peak(signal) / std::sqrt(power / static_cast<double>(signal.size()));
}

TMultitoneBlock ReadMultitoneBlock(const std::int16_t* left, const std::int16_t* diff,
                                   const TMultitonePlan& plan) {
  if (plan.BlockFrames <= 0) return {};
  TMultitoneSpectra spectra(plan.BlockFrames);
  if (!spectra.Transform(left, diff)) return {};
  return ReadBins(spectra, plan, EmptyBinsOf(plan));
}

TMultitoneRun::TMultitoneRun(TMultitonePlan plan, double target, int maxBlocks)
    : P(std::move(plan)),
      Target(target),
      MaxBlocks(maxBlocks),
      Sum(P.Bins.size()),
      SumSquaredNoise(P.Bins.size(), 0.0),
      Count(P.Bins.size(), 0),
      Good(P.Bins.size(), false),
      EmptyBins(EmptyBinsOf(P)),
      Spectra(P.BlockFrames > 0 ? std::make_unique<TMultitoneSpectra>(P.BlockFrames) : nullptr) {
  Left.reserve(P.BlockFrames);
  Diff.reserve(P.BlockFrames);
}

TMultitoneRun::~TMultitoneRun() = default;

double TMultitoneRun::MeanUncertainty(std::size_t k) const {
  // Independent blocks: the mean's uncertainty falls as 1 / sqrt(N).
  return Count[k] > 0 ? std::sqrt(SumSquaredNoise[k]) / Count[k] : 0.0;
}

void TMultitoneRun::TakeBlock(const TMultitoneBlock& block) {
  if (Finished()) return;
  ++Blocks;
  for (std::size_t k = 0; k < P.Bins.size() && k < block.Ratio.size(); ++k) {
    const std::complex<double> r = block.Ratio[k];
    if (Good[k] || !std::isfinite(r.real()) || !std::isfinite(r.imag()) ||
        !std::isfinite(block.Noise[k]))
      continue;
    Sum[k] += r;
    SumSquaredNoise[k] += block.Noise[k] * block.Noise[k];
    ++Count[k];
    if (MeanUncertainty(k) < Target) {
      Good[k] = true;
      ++Done;
    }
  }
}

void TMultitoneRun::TakeBuffer(const std::int16_t* left, const std::int16_t* diff, int frames) {
  const auto block = static_cast<std::size_t>(P.BlockFrames);
  if (block == 0) return;
  for (int n = 0; n < frames && !Finished(); ++n) {
    Left.push_back(left[n]);
    Diff.push_back(diff[n]);
    if (Left.size() < block) continue;
    if (Settled && Spectra->Transform(Left.data(), Diff.data()))
      TakeBlock(ReadBins(*Spectra, P, EmptyBins));
    Settled = true;
    Left.clear();
    Diff.clear();
  }
}

void TMultitoneRun::Restart() {
  Left.clear();
  Diff.clear();
  Settled = false;
}

std::vector<TMultitoneRun::TToneMean> TMultitoneRun::Means() const {
  std::vector<TToneMean> means;
  for (std::size_t k = 0; k < P.Bins.size(); ++k) {
    TToneMean mean;
    mean.Point = P.Points[k];
    mean.Frequency = P.Bins[k];
    mean.Blocks = Count[k];
    mean.Good = Good[k];
    if (Count[k] > 0) {
      mean.Ratio = Sum[k] / static_cast<double>(Count[k]);
      mean.Noise = MeanUncertainty(k);
    }
    means.push_back(mean);
  }
  return means;
}

double TMultitoneRun::Progress() const {
  return P.Bins.empty() ? 1.0 : static_cast<double>(Done) / static_cast<double>(P.Bins.size());
}

std::vector<TSweepPoint> TMultitoneRun::Points(double reference) const {
  std::vector<TSweepPoint> points;
  for (std::size_t k = 0; k < P.Bins.size(); ++k)
    if (Count[k] > 0)
      points.push_back({static_cast<double>(P.Bins[k]),
                        reference * Sum[k] / static_cast<double>(Count[k]), MeanUncertainty(k),
                        Count[k]});
  return points;
}
