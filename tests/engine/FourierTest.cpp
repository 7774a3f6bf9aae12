/*
 * Checks the radix-two transform from its size helpers up to a comparison of every output bit.
 * RadixTwoFFT transforms doubles with a given angle, while WindowedFFT first weights 16-bit
 * samples in a work buffer and then transforms them. That buffer outlives the call and is shared
 * by later ones, so the test of its size begins by releasing it. Known tones fix the scale and the
 * signs, and two references confirm the whole spectrum: a plain recurrence bit by bit, and FFTW
 * within a tolerance.
 */
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/Fourier.h"

namespace {

using Fourier::FFTWork;
using Fourier::FFTWorkSize;
using Fourier::FreeFFTWork;
using Fourier::RadixTwoFFT;
using Fourier::ReverseIndexBits;
using Fourier::TransformBits;
using Fourier::ValidTransformSize;
using Fourier::WindowedFFT;

// Only the top bit is set, so the size rules see a single bit, a power of two, although the number
// is negative.
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();

// The rule is exactly one set bit, and not the lowest one. Hence 1 is refused, and -2, which has
// many bits set, is refused while the smallest integer passes.
TEST(FourierSizes, ValidTransformSizeIsAPowerOfTwoFromTwo) {
  struct Case {
    std::int32_t N;
    bool Valid;
  } cases[] = {{0, false},      {1, false},    {2, true},     {3, false},
               {4, true},       {12, false},   {16384, true}, {65536, true},
               {1 << 30, true}, {Min32, true}, {-2, false},   {0x7FFFFFFF, false}};
  for (const auto& c : cases) EXPECT_EQ(ValidTransformSize(c.N), c.Valid) << c.N;
}

// The count is the position of the lowest set bit and equals the logarithm only for a power of
// two: 12 is 1100 in binary and gives 2. Zero has no set bit and gives 64.
TEST(FourierSizes, TransformBitsIsTheLowestSetBit) {
  struct Case {
    std::int32_t N;
    int Bits;
  } cases[] = {{0, 64}, {1, 0}, {2, 1}, {12, 2}, {16384, 14}, {65536, 16}, {Min32, 31}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(TransformBits(c.N), c.Bits) << c.N;
}

// With 3 bits, 6 is 110 and becomes 011, which is 3. Index bits above the count are dropped, so
// 0xFF over 4 bits gives 0xF, and a count of zero or less gives 0.
TEST(FourierSizes, ReverseIndexBitsReversesTheLowBitsOnly) {
  struct Case {
    std::uint32_t Index;
    int Bits;
    std::uint32_t Reversed;
  } cases[] = {
      {1, 3, 4},        {6, 3, 3}, {0b1011, 4, 0b1101},  {0xFF, 4, 0xF},       {5, 0, 0},
      {5, -3, 0},       {1, 1, 1}, {1, 32, 0x80000000u}, {0x80000000u, 32, 1}, {1, 14, 8192},
      {8191, 14, 16382}};
  for (const auto& c : cases)
    EXPECT_EQ(ReverseIndexBits(c.Index, c.Bits), c.Reversed) << c.Index << "/" << c.Bits;
}

// Sentinels behind the outputs show how far a call writes.
struct TOutputs {
  // The filling of 7.0 differs both from the zeros an invalid size writes and from the input of
  // 5.0, so an untouched place can be told from a written or a copied one.
  explicit TOutputs(int room)
      : Re(static_cast<std::size_t>(room), 7.0), Im(static_cast<std::size_t>(room), 7.0) {}
  std::vector<double> Re, Im;
};

TEST(FourierInvalidSizes, WriteThatManyZerosAndNoTransform) {
  for (std::int32_t n : {0, 1, 3, 12, -4}) {
    std::vector<double> input(16, 5.0);
    TOutputs out(16);
    RadixTwoFFT(n, input.data(), Fourier::TwoPi, out.Re.data(), out.Im.data());
    for (int i = 0; i < 16; ++i) {
      // For N = 12 the first twelve places become zero and the last four keep their 7.0. For -4
      // the condition holds for no index, so nothing at all may be written.
      const double expected = i < n ? 0.0 : 7.0;
      EXPECT_EQ(out.Re[i], expected) << "N " << n << " index " << i;
      EXPECT_EQ(out.Im[i], expected) << "N " << n << " index " << i;
    }
  }
}

TEST(FourierTransform, ConstantInputGoesToBinZero) {
  constexpr int N = 64;
  std::vector<std::int16_t> samples(N, -1234);
  TOutputs out(N);
  WindowedFFT(N, Fourier::wtNone, samples.data(), out.Re.data(), out.Im.data());
  // Bin 0 is a plain sum of whole numbers, 64 * -1234 = -78976, which doubles hold exactly, so
  // equality is fair here while the other bins need a tolerance.
  EXPECT_EQ(out.Re[0], N * -1234.0);
  EXPECT_EQ(out.Im[0], 0.0);
  for (int k = 1; k < N; ++k) {
    EXPECT_NEAR(out.Re[k], 0.0, 1e-9) << k;
    EXPECT_NEAR(out.Im[k], 0.0, 1e-9) << k;
  }
}

// The exponent is positive: a sine shows +A N / 2 in the imaginary part at k0.
TEST(FourierTransform, SineKeepsTheSignsOfThePositiveExponent) {
  constexpr int N = 1024;
  constexpr double A = 10000.0;
  // The bins run from the first to the last one below N / 2. At 512 itself the sine would be
  // sampled only at its zeros and leave nothing to measure.
  for (int k0 : {1, 37, 364, 511}) {
    std::vector<double> input(N);
    for (int n = 0; n < N; ++n) input[n] = A * std::sin(2.0 * std::numbers::pi * k0 * n / N);
    TOutputs out(N);
    RadixTwoFFT(N, input.data(), Fourier::TwoPi, out.Re.data(), out.Im.data());
    // This allows about 0.01 beside a peak of 5120000.
    const double tolerance = 1e-9 * A * N;
    EXPECT_NEAR(out.Re[k0], 0.0, tolerance) << k0;
    EXPECT_NEAR(out.Im[k0], A * N / 2, tolerance) << k0;
    EXPECT_NEAR(out.Im[N - k0], -A * N / 2, tolerance) << k0;
  }
}

TEST(FourierTransform, CosineWithPhaseGivesTheConjugatePhase) {
  constexpr int N = 4096;
  constexpr double A = 3000.0;
  constexpr int k0 = 100;
  for (double phi : {0.0, 0.7, 2.5, -1.9}) {
    std::vector<double> input(N);
    for (int n = 0; n < N; ++n) input[n] = A * std::cos(2.0 * std::numbers::pi * k0 * n / N + phi);
    TOutputs out(N);
    RadixTwoFFT(N, input.data(), Fourier::TwoPi, out.Re.data(), out.Im.data());
    // With the positive exponent, the half of the cosine that turns the other way is the one that
    // adds up at k0, so its phase arrives negated. The more common negative exponent would give
    // +phi here.
    const std::complex<double> expected = std::polar(A * N / 2, -phi);
    EXPECT_NEAR(out.Re[k0], expected.real(), 1e-6) << phi;
    EXPECT_NEAR(out.Im[k0], expected.imag(), 1e-6) << phi;
  }
}

// A single sample at index i shows the window's weight at i in bin 0. Both
// windows divide by N, not N - 1, so the middle weight is exactly 1.
TEST(FourierWindows, WeightsUseNInTheDenominator) {
  // At index 4 of 16 the angle is a quarter turn and its cosine is 0. Hamming leaves 0.54 there;
  // Blackman has 0.42 plus 0.08 times the cosine of the doubled angle, -1, which makes 0.34.
  constexpr int N = 16;
  struct Case {
    std::uint8_t Type;
    int Index;
    double Weight;
  } cases[] = {{Fourier::wtNone, 3, 1.0},     {Fourier::wtHamming, 0, 0.08},
               {Fourier::wtHamming, 8, 1.0},  {Fourier::wtHamming, 4, 0.54},
               {Fourier::wtBlackman, 0, 0.0}, {Fourier::wtBlackman, 8, 1.0},
               {Fourier::wtBlackman, 4, 0.34}};
  for (const auto& c : cases) {
    std::vector<std::int16_t> samples(N, 0);
    samples[c.Index] = 1000;
    TOutputs out(N);
    WindowedFFT(N, c.Type, samples.data(), out.Re.data(), out.Im.data());
    EXPECT_NEAR(out.Re[0], 1000.0 * c.Weight, 1e-10) << int(c.Type) << "/" << c.Index;
  }
}

TEST(FourierWork, BufferOnlyGrowsAndIsReleasedOnRequest) {
  // Earlier tests in the same process may have left a buffer behind, and the sizes below hold only
  // when starting from none.
  FreeFFTWork();
  EXPECT_EQ(FFTWorkSize(), 0);
  EXPECT_EQ(FFTWork(), nullptr);

  std::vector<std::int16_t> samples(256, 100);
  TOutputs out(256);
  WindowedFFT(128, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
  EXPECT_EQ(FFTWorkSize(), 128);
  const double* larger = FFTWork();
  ASSERT_NE(larger, nullptr);

  WindowedFFT(32, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
  EXPECT_EQ(FFTWorkSize(), 128);
  // The same address as before shows that the smaller transform used the existing room and did not
  // allocate again.
  EXPECT_EQ(FFTWork(), larger);

  // An invalid size still takes room: the windowed samples are formed first.
  WindowedFFT(12, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
  EXPECT_EQ(FFTWorkSize(), 128);

  // Growing may move the buffer, so the pointer kept in larger must not be used from here on.
  WindowedFFT(256, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
  EXPECT_EQ(FFTWorkSize(), 256);

  FreeFFTWork();
  EXPECT_EQ(FFTWorkSize(), 0);
  EXPECT_EQ(FFTWork(), nullptr);
  // A second release with nothing held must change nothing.
  FreeFFTWork();
  EXPECT_EQ(FFTWorkSize(), 0);

  WindowedFFT(64, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
  // The room starts again from the size of this call; the earlier 256 is not remembered.
  EXPECT_EQ(FFTWorkSize(), 64);
}

// A window change between calls of the same size must not reuse the old weights.
TEST(FourierWork, WindowTypeChangeAtTheSameSize) {
  constexpr int N = 8;
  std::vector<std::int16_t> samples(N, 0);
  samples[0] = 1000;
  TOutputs out(N);
  WindowedFFT(N, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
  EXPECT_NEAR(out.Re[0], 0.0, 1e-10);
  WindowedFFT(N, Fourier::wtHamming, samples.data(), out.Re.data(), out.Im.data());
  // The Hamming weight at index 0 is 0.08, so 1000 becomes 80. Weights kept from the Blackman call
  // would give 0 again.
  EXPECT_NEAR(out.Re[0], 80.0, 1e-10);
  WindowedFFT(N, Fourier::wtNone, samples.data(), out.Re.data(), out.Im.data());
  EXPECT_EQ(out.Re[0], 1000.0);
}

// The transform written as plainly as its definition: the reordered input,
// then stage after stage of butterflies whose twiddle factor is advanced by
// the recurrence from 1 + 0i in every block.
void PlainRecurrence(int n, const double* in, double angle, double* re, double* im) {
  // Finds the number of index bits, 3 for n = 8. The loop expects a power of two, as every
  // caller's size is.
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  for (int i = 0; i < n; ++i) {
    int j = 0;
    // Mirrors the index bits, so that for n = 8 the sample at 1 goes to 4 and the one at 3 goes to
    // 6.
    for (int bit = 0; bit < bits; ++bit)
      if ((i >> bit) & 1) j |= 1 << (bits - 1 - bit);
    re[j] = in[i];
    im[j] = 0.0;
  }
  // Each stage joins pairs of finished transforms of length half into one of length block, so the
  // stages must run from small to large.
  for (int half = 1, block = 2; block <= n; half = block, block *= 2) {
    const double d = angle / block;
    const double s = std::sin(0.5 * d);
    // This is 1 - cos(d), written with the half angle because the direct subtraction would lose
    // digits when d is small.
    const double alpha = 2.0 * s * s;
    const double beta = std::sin(d);
    for (int b = 0; b < n; b += block) {
      double wr = 1.0, wi = 0.0;
      for (int k = 0; k < half; ++k) {
        const int j = b + k, m = j + half;
        const double tr = wr * re[m] - wi * im[m];
        const double ti = wr * im[m] + wi * re[m];
        // The differences are stored first, since re[j] and im[j] still hold the old values that
        // both lines need.
        re[m] = re[j] - tr;
        im[m] = im[j] - ti;
        re[j] = re[j] + tr;
        im[j] = im[j] + ti;
        // The change of wr is kept aside so that wi is still advanced with the old wr. The
        // grouping of these three lines also decides the rounding; a rearranged form equal on
        // paper could fail the bit comparison below.
        const double t = alpha * wr + beta * wi;
        wi = wi - (alpha * wi - beta * wr);
        wr = wr - t;
      }
    }
  }
}

// Copies the raw bits, because comparing doubles with == takes -0.0 and 0.0 as equal.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every output bit, signed zeros included, as the plain recurrence gives it.
// Sizes alternate so that kept tables of one size never serve another wrongly;
// odd and even stage counts, both angle signs and windowed samples all come up.
TEST(FourierReference, EveryBitAsThePlainRecurrence) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> value(-40000.0, 40000.0);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  // The angle of 3.0 is not a full turn, so that row is no Fourier transform at all; it checks
  // that the angle is used as given.
  struct Case {
    int N;
    double Angle;
    bool Windowed;
  } cases[] = {
      {2, Fourier::TwoPi, false},    {4, Fourier::TwoPi, false},      {8, Fourier::TwoPi, false},
      {16384, Fourier::TwoPi, true}, {32, -Fourier::TwoPi, false},    {64, Fourier::TwoPi, false},
      {2048, Fourier::TwoPi, false}, {16384, Fourier::TwoPi, false},  {512, Fourier::TwoPi, true},
      {65536, Fourier::TwoPi, true}, {16384, -Fourier::TwoPi, false}, {128, 3.0, false}};
  for (const auto& c : cases) {
    const auto n = static_cast<std::size_t>(c.N);
    std::vector<double> input(n);
    TOutputs out(c.N);
    if (c.Windowed) {
      std::vector<std::int16_t> samples(n);
      for (auto& s : samples) s = static_cast<std::int16_t>(sample(random));
      samples[n / 2] = 0;  // a zero weighted by the window
      // The weights are worked out here separately from the engine and must match it to the last
      // bit, so the form and order of this expression matter as much as its value.
      for (std::size_t i = 0; i < n; ++i)
        input[i] = (0.42 - 0.5 * std::cos(Fourier::TwoPi * static_cast<double>(i) / c.N) +
                    0.08 * std::cos(Fourier::FourPi * static_cast<double>(i) / c.N)) *
                   samples[i];
      WindowedFFT(c.N, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
    } else {
      for (auto& x : input) x = value(random);
      // Zeros of both signs go in at the two ends, so that the sign of a zero is carried through
      // the butterflies as well.
      input[0] = -0.0;
      input[n - 1] = 0.0;
      RadixTwoFFT(c.N, input.data(), c.Angle, out.Re.data(), out.Im.data());
    }
    std::vector<double> re(n), im(n);
    PlainRecurrence(c.N, input.data(), c.Angle, re.data(), im.data());
    for (std::size_t k = 0; k < n; ++k) {
      // The assertion stops at the first differing bin, where a plain expectation could print a
      // line for each of 65536.
      ASSERT_EQ(Bits(out.Re[k]), Bits(re[k])) << "N " << c.N << " real " << k;
      ASSERT_EQ(Bits(out.Im[k]), Bits(im[k])) << "N " << c.N << " imaginary " << k;
    }
  }
}

// Memory from FFTW's allocators has to go back through fftw_free. Taking void* lets one deleter
// serve both the real and the complex array.
struct TFftwDeleter {
  void operator()(void* p) const { fftw_free(p); }
};

// FFTW, an independent transform, on random samples: the conjugate of its
// forward transform of the same windowed block.
TEST(FourierReference, AgreesWithFftwOnRandomInput) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (int n : {2, 8, 1024, 16384}) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(n));
    for (auto& s : samples) s = static_cast<std::int16_t>(sample(random));

    std::unique_ptr<double, TFftwDeleter> in(fftw_alloc_real(static_cast<std::size_t>(n)));
    // For real input FFTW gives only the bins from 0 to n / 2, hence n / 2 + 1 places.
    std::unique_ptr<fftw_complex, TFftwDeleter> spectrum(
        fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1)));
    double sumMagnitude = 0.0;
    for (int i = 0; i < n; ++i) {
      const double w = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n) +
                       0.08 * std::cos(4.0 * std::numbers::pi * i / n);
      in.get()[i] = w * samples[static_cast<std::size_t>(i)];
      sumMagnitude += std::fabs(in.get()[i]);
    }
    // The input is filled before the plan is made. FFTW_ESTIMATE leaves the arrays alone while
    // planning; a measuring plan would overwrite them.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.get(), spectrum.get(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    TOutputs out(n);
    WindowedFFT(n, Fourier::wtBlackman, samples.data(), out.Re.data(), out.Im.data());
    // No bin can be larger than the sum of the input's magnitudes, so the tolerance grows with
    // that sum and with the number of stages, log2(n). The small constant keeps it above zero when
    // the weighted input is nearly nil.
    const double tolerance = 1e-12 * sumMagnitude * std::log2(n) + 1e-9;
    for (int k = 0; k <= n / 2; ++k) {
      ASSERT_NEAR(out.Re[k], spectrum.get()[k][0], tolerance) << "N " << n << " bin " << k;
      // FFTW's forward transform has the negative exponent, so for real input its imaginary part
      // has the opposite sign.
      ASSERT_NEAR(out.Im[k], -spectrum.get()[k][1], tolerance) << "N " << n << " bin " << k;
    }
    // The upper half mirrors the lower for real input.
    for (int k = 1; k < n / 2; ++k) {
      ASSERT_NEAR(out.Re[n - k], out.Re[k], tolerance) << "N " << n << " bin " << k;
      ASSERT_NEAR(out.Im[n - k], -out.Im[k], tolerance) << "N " << n << " bin " << k;
    }
  }
}

}  // namespace
