#include "platform/sound/simulated/SteadyState.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <numeric>

#include "platform/sound/simulated/Circuit.h"

namespace {

// FFTW's planner is not reentrant; executing a plan is.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

// A table longer than this (about 48 s of input) is not worth its memory: an
// image whose repetition does not fall on a whole input frame within it is
// played with its period rounded to the nearest frame instead.
constexpr std::size_t MaxTableFrames = std::size_t{1} << 21;

// A sound played once is followed by this much silence within its table, so
// that the circuit has settled before the table would wrap around.
constexpr double OnceTailSeconds = 0.25;

std::vector<std::complex<double>> Spectrum(std::vector<double>& samples) {
  std::vector<std::complex<double>> spectrum(samples.size() / 2 + 1);
  fftw_plan plan;
  {
    std::lock_guard lock(PlannerLock());
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(samples.size()), samples.data(),
                                reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  }
  fftw_execute(plan);
  {
    std::lock_guard lock(PlannerLock());
    fftw_destroy_plan(plan);
  }
  return spectrum;
}

std::vector<double> Samples(std::vector<std::complex<double>>& spectrum, std::size_t frames) {
  std::vector<double> samples(frames);
  fftw_plan plan;
  {
    std::lock_guard lock(PlannerLock());
    plan = fftw_plan_dft_c2r_1d(static_cast<int>(frames),
                                reinterpret_cast<fftw_complex*>(spectrum.data()), samples.data(),
                                FFTW_ESTIMATE);
  }
  fftw_execute(plan);
  {
    std::lock_guard lock(PlannerLock());
    fftw_destroy_plan(plan);
  }
  return samples;
}

}  // namespace

std::shared_ptr<const TImageSpectrum> AnalyseImage(const TWaveSamples& image, bool loop) {
  auto result = std::make_shared<TImageSpectrum>();
  const std::size_t rate = image.SampleRate;
  result->Rate = image.SampleRate;
  result->Loops = loop;
  std::vector<double> samples = image.Left;
  const std::size_t frames = samples.size();
  if (loop) {
    // The repetition lasts frames/rate seconds; M repetitions end on a whole
    // input frame, with M = rate / gcd(frames x 44100, rate).
    const std::size_t stride = rate / std::gcd(frames * InputRate, rate);
    const std::size_t exact = frames * InputRate * stride / rate;
    result->PeriodFrames = frames;
    if (exact <= MaxTableFrames) {
      result->Stride = stride;
      result->TableFrames = exact;
    } else {
      result->Stride = 1;
      result->TableFrames = std::max<std::size_t>(
          1, static_cast<std::size_t>(std::llround(static_cast<double>(frames) * InputRate /
                                                   static_cast<double>(rate))));
    }
  } else {
    const std::size_t unit = rate / std::gcd(rate, std::size_t{InputRate});
    const std::size_t wanted = frames + static_cast<std::size_t>(OnceTailSeconds * rate);
    const std::size_t padded = (wanted + unit - 1) / unit * unit;
    samples.resize(padded, 0.0);
    result->PeriodFrames = padded;
    result->Stride = 1;
    result->TableFrames = padded * InputRate / rate;
  }
  result->Harmonics = Spectrum(samples);
  const double scale = 1.0 / static_cast<double>(result->PeriodFrames);
  for (auto& harmonic : result->Harmonics) harmonic *= scale;
  return result;
}

std::shared_ptr<const TResponseTable> RespondTo(const TImageSpectrum& image,
                                                const TSimOptions& options,
                                                const TTestPart& component) {
  const std::size_t frames = image.TableFrames;
  std::vector<std::complex<double>> left(frames / 2 + 1), right(frames / 2 + 1);
  const double toSamples = options.OutputPeak / options.InputFullScale * 32767.0;
  const double leftGain = toSamples * (1.0 + options.GainMismatch);
  const double fundamental =
      static_cast<double>(image.Rate) / static_cast<double>(image.PeriodFrames);
  // Harmonic 0 is left out: the card's outputs and inputs pass no direct voltage.
  for (std::size_t m = 1; m < image.Harmonics.size(); ++m) {
    const double frequency = fundamental * static_cast<double>(m);
    const std::size_t bin = m * image.Stride;
    if (frequency >= InputRate / 2.0 || 2 * bin >= frames) break;
    const double omega = 2 * std::numbers::pi * frequency;
    const TLineResponse response = CircuitResponse(options, component, omega);
    const std::complex<double> late = std::polar(1.0, -omega * options.Skew);
    const std::complex<double> coupled =
        options.LeftCorner > 0.0 ? std::complex<double>{0.0, frequency} /
                                       std::complex<double>{options.LeftCorner, frequency}
                                 : 1.0;
    left[bin] = image.Harmonics[m] * response.Left * late * coupled * leftGain;
    right[bin] = image.Harmonics[m] * response.Right * toSamples;
  }
  auto table = std::make_shared<TResponseTable>();
  table->Loops = image.Loops;
  table->Left = Samples(left, frames);
  table->Right = Samples(right, frames);
  return table;
}
