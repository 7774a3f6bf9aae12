#include "platform/sound/simulated/GaussianNoise.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

// Box and Muller's pair from two uniform values u1 in (0, 1] and u2 in [0, 1):
// radius sigma sqrt(-2 ln u1), angle 2 pi u2. The logarithm, cosine and sine
// are formed here from small tables and short series instead of the maths
// library's calls: a recorded buffer draws 16384 pairs, and these are within a
// few units in the last place of the library's values, far below a sample's step.

namespace {

// ln u1 for u1 = v / 2^33, v odd: v = 2^e f with f in [1, 2), f = F (1 + r)
// where F is the middle of f's 1/128 interval, so |r| < 1/256.
constexpr int LogBits = 7;
constexpr int LogSteps = 1 << LogBits;

// cos and sin of 2 pi m / 2^32: the top ten bits of m pick a table angle, the
// remaining 22 give a small angle below 2 pi / 1024 for the series.
constexpr int AngleBits = 10;
constexpr int AngleSteps = 1 << AngleBits;
constexpr int FineBits = 32 - AngleBits;

struct TTables {
  // ln F as a sum of two doubles: near u1 = 1 the logarithm is a small
  // difference, and the square root would magnify the rounding of each part.
  std::array<double, LogSteps> LogF{}, LogFLow{}, InverseF{};
  std::array<double, AngleSteps> Cos{}, Sin{};
  TTables() {
    for (int j = 0; j < LogSteps; ++j) {
      const double f = 1.0 + (j + 0.5) / LogSteps;
      const long double precise = std::log(static_cast<long double>(f));
      LogF[static_cast<std::size_t>(j)] = static_cast<double>(precise);
      LogFLow[static_cast<std::size_t>(j)] =
          static_cast<double>(precise - static_cast<double>(precise));
      InverseF[static_cast<std::size_t>(j)] = 1.0 / f;
    }
    for (int j = 0; j < AngleSteps; ++j) {
      const double angle = 2.0 * std::numbers::pi * j / AngleSteps;
      Cos[static_cast<std::size_t>(j)] = std::cos(angle);
      Sin[static_cast<std::size_t>(j)] = std::sin(angle);
    }
  }
};

const TTables& Tables() {
  static const TTables tables;
  return tables;
}

// -2 ln(v / 2^33) for an odd v below 2^33.
double MinusTwoLog(const TTables& t, std::uint64_t v) {
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(v));
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const auto j = static_cast<std::size_t>((bits >> (52 - LogBits)) & (LogSteps - 1));
  const double f = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double middle = 1.0 + (static_cast<double>(j) + 0.5) / LogSteps;
  const double r = (f - middle) * t.InverseF[j];
  // ln(1 + r) to r^7; the next term is below 1e-20.
  const double series =
      r -
      r * r *
          (1.0 / 2 - r * (1.0 / 3 - r * (1.0 / 4 - r * (1.0 / 5 - r * (1.0 / 6 - r * (1.0 / 7))))));
  // ln 2 split so that a multiple of its upper part is exact, and the sum
  // with ln F is exact where the two nearly cancel.
  constexpr double Ln2High = 6.93147180369123816490e-01;
  constexpr double Ln2Low = 1.90821492927058770002e-10;
  const double power = exponent - 33;
  const double log = (power * Ln2High + t.LogF[j]) + ((power * Ln2Low + t.LogFLow[j]) + series);
  return -2.0 * log;
}

}  // namespace

std::uint64_t MixBits(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

namespace {

inline TNormalPair PairOf(const TTables& t, std::uint64_t bits) {
  constexpr double FineStep = 2.0 * std::numbers::pi / 4294967296.0;
  const double radius = std::sqrt(MinusTwoLog(t, 2 * (bits >> 32) + 1));
  const auto m = static_cast<std::uint32_t>(bits);
  const std::size_t j = m >> FineBits;
  const double a = static_cast<double>(m & ((1u << FineBits) - 1)) * FineStep;
  const double a2 = a * a;
  // cos a - 1 and sin a to a^6 and a^7; the next terms are below 1e-19.
  const double cosMinusOne = -a2 * (0.5 - a2 * (1.0 / 24 - a2 * (1.0 / 720)));
  const double sine = a * (1.0 - a2 * (1.0 / 6 - a2 * (1.0 / 120 - a2 * (1.0 / 5040))));
  const double c = t.Cos[j], s = t.Sin[j];
  return {radius * (c + (c * cosMinusOne - s * sine)), radius * (s + (s * cosMinusOne + c * sine))};
}

}  // namespace

TNormalPair NormalPair(std::uint64_t bits) { return PairOf(Tables(), bits); }

void AddGaussianNoise(std::uint64_t seed, double sigma, std::int64_t first, double* left,
                      double* right, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const TNormalPair pair = NormalPair(
        MixBits(seed ^ static_cast<std::uint64_t>(first + static_cast<std::int64_t>(i))));
    left[i] += sigma * pair.Left;
    right[i] += sigma * pair.Right;
  }
}
