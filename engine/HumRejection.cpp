#include "engine/HumRejection.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace {

constexpr double MainsHertz[] = {50.0, 60.0};
// Harmonics beyond this are rarely above a card's noise; the fit would only
// spend bins on them.
constexpr int HighestHarmonic = MostHumLines / 2;
// A line this close to the tone cannot be told from it.
constexpr double ToneSeparationBins = 3.5;
// Lines this far beyond the noise bins still spread into them above a quiet
// card's noise; farther ones no longer do.
constexpr double LineReachBins = 40.0;
// The bins a line's amplitude is fitted from: its main lobe's top.
constexpr int FitHalfWidth = 2;
// Bins this close to a line hold what its fit took: they are no noise sample.
constexpr double ExcludedHalfWidth = 4.0;
// A line is hum when its peak stands this far above the noise per bin; noise
// alone reaches it with a probability of e^-30.
constexpr double StrongLineRatio = 30.0;
// Fewer noise bins than this: look farther out for more.
constexpr int FewestNoiseBins = 12;
constexpr int FarthestNoiseBin = 60;
constexpr double BlackmanTerms[] = {0.04, -0.25, 0.42, -0.25, 0.04};  // for m = -2 .. 2

THumLines CandidateLines(const THumSpectrum& spectrum, const TNoiseBins& where, double hertz) {
  THumLines lines;
  if (!(spectrum.BinWidth > 0.0)) return lines;
  const double tone = hertz / spectrum.BinWidth;
  for (const double mains : MainsHertz) {
    for (int harmonic = 1; harmonic <= HighestHarmonic; ++harmonic) {
      const double bin = mains * harmonic / spectrum.BinWidth;
      if (bin - FitHalfWidth < spectrum.LowestBin || bin + FitHalfWidth + 1 >= spectrum.Bins)
        continue;
      if (std::fabs(bin - tone) < ToneSeparationBins) continue;
      if (std::fabs(bin - where.Peak) > where.Farthest + LineReachBins) continue;
      // 300 Hz is a harmonic of both.
      const auto taken = std::span(lines.Line).first(static_cast<std::size_t>(lines.Count));
      if (std::ranges::any_of(taken,
                              [bin](const THumLine& l) { return std::fabs(l.Bin - bin) < 1.0; }))
        continue;
      lines.Line[static_cast<std::size_t>(lines.Count++)].Bin = bin;
    }
  }
  // In order, so that neighbours' tops share their bins once.
  std::ranges::sort(std::span(lines.Line).first(static_cast<std::size_t>(lines.Count)), {},
                    &THumLine::Bin);
  return lines;
}

// Least squares for the lines' amplitudes from the bins at the top of each:
// the normal equations, by elimination with the largest pivot. False when the
// lines cannot be told apart.
bool FitAmplitudes(const THumSpectrum& spectrum, THumLines& lines) {
  const auto count = static_cast<std::size_t>(lines.Count);
  constexpr std::size_t Room = MostHumLines;
  std::array<std::array<std::complex<double>, Room + 1>, Room> gram{};  // with the right side
  std::array<std::complex<double>, Room> shape{};
  // Each bin once, though the tops of lines 3.7 bins apart share some.
  int lastBin = spectrum.LowestBin - 1;
  for (std::size_t line = 0; line < count; ++line) {
    const auto centre = static_cast<int>(std::lround(lines.Line[line].Bin));
    for (int bin = std::max(centre - FitHalfWidth, lastBin + 1);
         bin <= centre + FitHalfWidth && bin < spectrum.Bins; ++bin) {
      for (std::size_t j = 0; j < count; ++j)
        shape[j] = BlackmanLineShape(bin - lines.Line[j].Bin, spectrum.Frames);
      const std::complex<double> value = spectrum.Residual(bin);
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) gram[i][j] += std::conj(shape[i]) * shape[j];
        gram[i][count] += std::conj(shape[i]) * value;
      }
      lastBin = bin;
    }
  }
  for (std::size_t column = 0; column < count; ++column) {
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < count; ++row)
      if (std::abs(gram[row][column]) > std::abs(gram[pivot][column])) pivot = row;
    if (!(std::abs(gram[pivot][column]) > 0.0)) return false;
    std::swap(gram[column], gram[pivot]);
    for (std::size_t row = 0; row < count; ++row) {
      if (row == column) continue;
      const std::complex<double> factor = gram[row][column] / gram[column][column];
      for (std::size_t k = column; k <= count; ++k) gram[row][k] -= factor * gram[column][k];
    }
  }
  for (std::size_t j = 0; j < count; ++j) lines.Line[j].Amplitude = gram[j][count] / gram[j][j];
  return true;
}

std::span<const THumLine> Taken(const THumLines& lines) {
  return std::span(lines.Line).first(static_cast<std::size_t>(lines.Count));
}

bool NearAny(double bin, const THumLines& lines, double halfWidth) {
  return std::ranges::any_of(Taken(lines),
                             [&](const THumLine& l) { return std::fabs(bin - l.Bin) < halfWidth; });
}

// The mean power of the residual less the lines, over the noise bins clear
// of them and of the tone's harmonics; farther out while too few are found.
// Negative when none is.
double MeanPowerWithout(const THumSpectrum& spectrum, const TNoiseBins& where, double hertz,
                        const THumLines& lines) {
  const double tone = spectrum.BinWidth > 0.0 ? hertz / spectrum.BinWidth : 0.0;
  double sum = 0.0;
  int count = 0;
  for (int offset = where.Nearest; offset <= FarthestNoiseBin; ++offset) {
    if (offset > where.Farthest && count >= FewestNoiseBins) break;
    for (const int bin : {where.Peak - offset, where.Peak + offset}) {
      if (bin < spectrum.LowestBin || bin >= spectrum.Bins) continue;
      if (NearAny(bin, lines, ExcludedHalfWidth)) continue;
      if (offset > where.Farthest && (std::fabs(bin - 2.0 * tone) < ExcludedHalfWidth ||
                                      std::fabs(bin - 3.0 * tone) < ExcludedHalfWidth))
        continue;
      std::complex<double> value = spectrum.Residual(bin);
      for (const THumLine& line : Taken(lines))
        value -= line.Amplitude * BlackmanLineShape(bin - line.Bin, spectrum.Frames);
      sum += std::norm(value);
      ++count;
    }
  }
  return count > 0 ? sum / count : -1.0;
}

}  // namespace

std::complex<double> BlackmanLineShape(double offset, int frames) {
  constexpr double Pi = std::numbers::pi;
  const double n = frames;
  const double nearest = std::round(offset);
  // On a whole bin only the window's own terms remain.
  if (offset == nearest) {
    const double m = -nearest;
    return std::fabs(m) <= 2.0 ? BlackmanTerms[static_cast<int>(m) + 2] * n : 0.0;
  }
  // The sum of e^(j 2 pi (d + m) k / N) over the block is
  // e^(j pi (d + m)(N - 1) / N) sin(pi (d + m)) / sin(pi (d + m) / N), and
  // the signs of the window's terms cancel those of sin(pi (d + m)).
  std::complex<double> sum;
  for (int m = -2; m <= 2; ++m)
    sum += BlackmanTerms[m + 2] * std::polar(1.0, -Pi * m / n) / std::sin(Pi * (offset + m) / n);
  return std::polar(std::sin(Pi * offset), Pi * offset * (n - 1.0) / n) * sum;
}

THumLines StrongHumLines(const THumSpectrum& spectrum, const TNoiseBins& where, double hertz) {
  THumLines lines = CandidateLines(spectrum, where, hertz);
  if (lines.Count == 0 || spectrum.Frames <= 0 || !FitAmplitudes(spectrum, lines)) return {};
  const double floor = MeanPowerWithout(spectrum, where, hertz, lines);
  if (!(floor > 0.0)) return {};
  const double peak = std::norm(BlackmanLineShape(0.0, spectrum.Frames));
  THumLines strong;
  for (const THumLine& line : Taken(lines))
    if (std::norm(line.Amplitude) * peak > StrongLineRatio * floor)
      strong.Line[static_cast<std::size_t>(strong.Count++)] = line;
  return strong;
}

double HumFreeNoisePower(const THumSpectrum& spectrum, const TNoiseBins& where, double hertz,
                         double plain) {
  // Most buffers hum at most a little: a line that stands out stands out in
  // its nearest bin too (the window loses at most 1.1 dB between two bins),
  // and the fit is spent only when one does.
  const THumLines candidates = CandidateLines(spectrum, where, hertz);
  constexpr double Suspect = StrongLineRatio / 3.0;
  if (std::ranges::none_of(Taken(candidates), [&](const THumLine& line) {
        const auto bin = static_cast<int>(std::lround(line.Bin));
        return std::norm(spectrum.Residual(bin)) > Suspect * plain;
      }))
    return plain;
  const THumLines lines = StrongHumLines(spectrum, where, hertz);
  if (lines.Count == 0) return plain;
  const double power = MeanPowerWithout(spectrum, where, hertz, lines);
  if (power < 0.0) return plain;
  // What the lines spread into the tone's own bin is no noise, but an error
  // of the reading all the same: it counts as noise would.
  double onTone = 0.0;
  for (const THumLine& line : Taken(lines))
    onTone += std::norm(line.Amplitude * BlackmanLineShape(where.Peak - line.Bin, spectrum.Frames));
  return power + onTone;
}
