#include "platform/sound/simulated/GaussianNoise.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

// Box and Muller's pair from two uniform values u1 in (0, 1] and u2 in [0, 1):
// radius sigma sqrt(-2 ln u1), angle 2 pi u2. The logarithm, cosine and sine
// are formed here from small tables and short series instead of the maths
// library's calls: a recorded buffer draws 16384 pairs, and these are within a
// few units in the last place of the library's values, far below a sample's step.

namespace {

// ln u1 for u1 = v / 2^33, v odd: v = 2^e f with f in [1, 2), f = F (1 + r)
// where F is the middle of f's 1/256 interval, so |r| < 1/512.
constexpr int LogBits = 8;
constexpr int LogSteps = 1 << LogBits;

// cos and sin of 2 pi m / 2^32: the top eleven bits of m pick a table angle,
// the remaining 21 give a small angle below 2 pi / 2048 for the series.
constexpr int AngleBits = 11;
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

// One frame's arithmetic, written once for a double (T) with its 64 bits (U)
// and for four of each in vectors, so both give the same bits. Everything goes
// by reference: no vector crosses a call.
using TFour = double __attribute__((vector_size(4 * sizeof(double))));
using TFourBits = std::uint64_t __attribute__((vector_size(4 * sizeof(std::uint64_t))));

inline void Gather(double& out, const double* table, std::uint64_t index) { out = table[index]; }
inline void Gather(TFour& out, const double* table, const TFourBits& index) {
  out = TFour{table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
}
inline void Root(double& x) { x = std::sqrt(x); }
inline void Root(TFour& x) {
  x = TFour{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
}

// The double of a whole number below 2^52, exactly: its bits under the
// exponent of 2^52, less 2^52.
constexpr std::uint64_t TwoPow52Bits = 0x4330000000000000ull;
constexpr double TwoPow52 = 4503599627370496.0;
template <class T, class U>
inline void Whole(T& out, const U& n) {
  out = __builtin_bit_cast(T, n | TwoPow52Bits) - TwoPow52;
}

template <class U>
inline void Mix(U& x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x = x ^ (x >> 31);
}

// Adds sigma times the pair of the mixed bits to left and right.
template <class T, class U>
inline void AddPair(const TTables& t, const U& bits, double sigma, T& left, T& right) {
  // Radius: -2 ln(v / 2^33) with v = 2 (bits >> 32) + 1, odd and below 2^33.
  T v;
  Whole(v, ((bits >> 32) << 1) | 1);
  const U vBits = __builtin_bit_cast(U, v);
  T power;
  Whole(power, vBits >> 52);
  power = power - (1023.0 + 33.0);
  const U j = (vBits >> (52 - LogBits)) & (LogSteps - 1);
  const T f = __builtin_bit_cast(T, (vBits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  T middle, inverse, logF, logFLow;
  Whole(middle, j);
  middle = 1.0 + (middle + 0.5) / LogSteps;
  Gather(inverse, t.InverseF.data(), j);
  Gather(logF, t.LogF.data(), j);
  Gather(logFLow, t.LogFLow.data(), j);
  const T r = (f - middle) * inverse;
  // ln(1 + r) to r^6, the next term below 1e-20, in pairs of terms that do
  // not wait for each other.
  const T r2 = r * r;
  const T series =
      r - r2 * ((1.0 / 2 - r * (1.0 / 3)) + r2 * ((1.0 / 4 - r * (1.0 / 5)) + r2 * (1.0 / 6)));
  // ln 2 split so that a multiple of its upper part is exact, and the sum
  // with ln F is exact where the two nearly cancel.
  constexpr double Ln2High = 6.93147180369123816490e-01;
  constexpr double Ln2Low = 1.90821492927058770002e-10;
  T radius = -2.0 * ((power * Ln2High + logF) + ((power * Ln2Low + logFLow) + series));
  Root(radius);

  // Angle: 2 pi m / 2^32 for the low 32 bits m.
  constexpr double FineStep = 2.0 * std::numbers::pi / 4294967296.0;
  const U m = bits & 0xFFFFFFFFull;
  const U k = m >> FineBits;
  T a;
  Whole(a, m & ((1ull << FineBits) - 1));
  a = a * FineStep;
  const T a2 = a * a;
  // cos a - 1 and sin a to a^4 and a^5; the next terms are below 1e-18 and 1e-21.
  const T cosMinusOne = -a2 * (0.5 - a2 * (1.0 / 24));
  const T sine = a * (1.0 - a2 * (1.0 / 6 - a2 * (1.0 / 120)));
  T c, s;
  Gather(c, t.Cos.data(), k);
  Gather(s, t.Sin.data(), k);
  left = left + sigma * (radius * (c + (c * cosMinusOne - s * sine)));
  right = right + sigma * (radius * (s + (s * cosMinusOne + c * sine)));
}

}  // namespace

std::uint64_t MixBits(std::uint64_t x) {
  Mix(x);
  return x;
}

TNormalPair NormalPair(std::uint64_t bits) {
  TNormalPair pair{0.0, 0.0};
  AddPair(Tables(), bits, 1.0, pair.Left, pair.Right);
  return pair;
}

// ThreadSanitizer's runtime starts only after the resolvers that pick a clone
// have run, so its builds take the plain code.
#if defined(__SANITIZE_THREAD__)
#define WIDE_CLONES
#else
#define WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace {

// Clones stay inside this file: clang does not let another file call a
// function with clones through a declaration without the attribute.
WIDE_CLONES void AddNoiseClones(std::uint64_t seed, double sigma, std::int64_t first, double* left,
                                double* right, std::size_t count) {
  const TTables& t = Tables();
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const auto frame = static_cast<std::uint64_t>(first + static_cast<std::int64_t>(i));
    TFourBits bits = TFourBits{frame, frame + 1, frame + 2, frame + 3} ^ seed;
    Mix(bits);
    TFour l, r;
    std::memcpy(&l, left + i, sizeof l);
    std::memcpy(&r, right + i, sizeof r);
    AddPair(t, bits, sigma, l, r);
    std::memcpy(left + i, &l, sizeof l);
    std::memcpy(right + i, &r, sizeof r);
  }
  for (; i < count; ++i) {
    std::uint64_t bits = seed ^ static_cast<std::uint64_t>(first + static_cast<std::int64_t>(i));
    Mix(bits);
    AddPair(t, bits, sigma, left[i], right[i]);
  }
}

}  // namespace

void AddGaussianNoise(std::uint64_t seed, double sigma, std::int64_t first, double* left,
                      double* right, std::size_t count) {
  AddNoiseClones(seed, sigma, first, left, right, count);
}
