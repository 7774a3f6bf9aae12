#include "engine/Fourier.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

// Every butterfly below does exactly the arithmetic of the plain recurrence,
// in the same order, so the spectra round as that recurrence rounds; only the
// order in which independent butterflies run differs. The engine is built
// without contraction of multiply and add, which would round differently.

namespace Fourier {
namespace {

std::unique_ptr<double[]> Work;
std::int32_t WorkSize = 0;

// The window of the last call, kept so that three transforms of one buffer
// compute the cosines once. Each entry is the same double the formula gives.
std::unique_ptr<double[]> WindowTable;
std::int32_t WindowTableRoom = 0;
std::int32_t WindowTableN = 0;
std::uint8_t WindowTableType = wtNone;

// The twiddle factors restart at 1 + 0i in every block of a stage, so the
// recurrence's values of one stage serve all its blocks, and every later call
// with the same angle. Stage `half` keeps its values at [half, 2 half).
// The bit-reversal order of the last size is kept beside them.
struct TPlan {
  std::unique_ptr<double[]> TwiddleRe, TwiddleIm;
  std::int32_t TwiddleRoom = 0;   // entries allocated
  std::int32_t TwiddleCover = 0;  // the largest size whose stages are filled
  double Angle = 0.0;
  std::unique_ptr<std::uint32_t[]> Reverse;
  std::int32_t ReverseRoom = 0;
  std::int32_t ReverseN = 0;
};
TPlan Plan;

double WindowValue(std::uint8_t type, std::int32_t i, std::int32_t n) {
  const double index = i;
  switch (type) {
    case wtHamming:
      return 0.54 - 0.46 * std::cos(TwoPi * index / n);
    case wtBlackman:
      return 0.42 - 0.5 * std::cos(TwoPi * index / n) + 0.08 * std::cos(FourPi * index / n);
    default:
      return 1.0;
  }
}

const double* WindowFor(std::uint8_t type, std::int32_t n) {
  if (WindowTableN == n && WindowTableType == type && WindowTable) return WindowTable.get();
  if (n > WindowTableRoom) {
    WindowTable.reset();
    WindowTableRoom = 0;
    WindowTableN = 0;
    WindowTable = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(n));
    WindowTableRoom = n;
  }
  for (std::int32_t i = 0; i < n; ++i) WindowTable[i] = WindowValue(type, i, n);
  WindowTableN = n;
  WindowTableType = type;
  return WindowTable.get();
}

void FillTwiddles(std::int32_t n, double angle) {
  if (Plan.TwiddleCover >= n && Plan.Angle == angle) return;
  if (n > Plan.TwiddleRoom) {
    Plan.TwiddleRe.reset();
    Plan.TwiddleIm.reset();
    Plan.TwiddleRoom = 0;
    Plan.TwiddleRe = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(n));
    Plan.TwiddleIm = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(n));
    Plan.TwiddleRoom = n;
  }
  Plan.TwiddleCover = 0;
  for (std::int32_t half = 1; half <= n / 2; half *= 2) {
    const std::int32_t block = 2 * half;
    const double delta = angle / block;
    const double s = std::sin(0.5 * delta);
    const double alpha = 2.0 * s * s;
    const double beta = std::sin(delta);
    double wr = 1.0;
    double wi = 0.0;
    for (std::int32_t k = 0; k < half; ++k) {
      Plan.TwiddleRe[half + k] = wr;
      Plan.TwiddleIm[half + k] = wi;
      const double t = alpha * wr + beta * wi;
      wi = wi - (alpha * wi - beta * wr);
      wr = wr - t;
    }
  }
  Plan.TwiddleCover = n;
  Plan.Angle = angle;
}

void FillReverse(std::int32_t n, int bits) {
  if (Plan.ReverseN == n) return;
  if (n > Plan.ReverseRoom) {
    Plan.Reverse.reset();
    Plan.ReverseRoom = 0;
    Plan.Reverse = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(n));
    Plan.ReverseRoom = n;
  }
  // Each index's reverse follows from its half's: shift right, bring bit 0 to the top.
  Plan.Reverse[0] = 0;
  for (std::int32_t i = 1; i < n; ++i)
    Plan.Reverse[i] =
        (Plan.Reverse[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1) << (bits - 1));
  Plan.ReverseN = n;
}

// y is the upper element of the pair (index j), x the lower (index j + half).
// T is a double or a vector of them; everything goes by reference, so no
// vector crosses a call.
template <class T>
inline void Butterfly(T& yr, T& yi, T& xr, T& xi, const T& wr, const T& wi) {
  const T tr = wr * xr - wi * xi;
  const T ti = wr * xi + wi * xr;
  xr = yr - tr;
  xi = yi - ti;
  yr = yr + tr;
  yi = yi + ti;
}

// Four neighbouring butterflies of a stage at once; the compiler splits the
// vector into the widths the processor has.
constexpr std::int32_t Lanes = 4;
using TLanes = double __attribute__((vector_size(Lanes * sizeof(double))));

inline void Load(TLanes& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store(double* p, const TLanes& v) { std::memcpy(p, &v, sizeof v); }

// The reordered input and the first two stages, four outputs at a time. The
// imaginary input is zero.
void FirstStages(std::int32_t n, const double* __restrict in,
                 const std::uint32_t* __restrict reverse, const double* __restrict twr,
                 const double* __restrict twi, double* __restrict re, double* __restrict im) {
  const double w1r = twr[1], w1i = twi[1];
  const double w2r = twr[2], w2i = twi[2], w3r = twr[3], w3i = twi[3];
  for (std::int32_t b = 0; b < n; b += 4) {
    double r0 = in[reverse[b]], r1 = in[reverse[b + 1]], r2 = in[reverse[b + 2]],
           r3 = in[reverse[b + 3]];
    double i0 = 0.0, i1 = 0.0, i2 = 0.0, i3 = 0.0;
    Butterfly(r0, i0, r1, i1, w1r, w1i);
    Butterfly(r2, i2, r3, i3, w1r, w1i);
    Butterfly(r0, i0, r2, i2, w2r, w2i);
    Butterfly(r1, i1, r3, i3, w3r, w3i);
    re[b] = r0;
    re[b + 1] = r1;
    re[b + 2] = r2;
    re[b + 3] = r3;
    im[b] = i0;
    im[b + 1] = i1;
    im[b + 2] = i2;
    im[b + 3] = i3;
  }
}

// The same for sizes from 16, four groups of four at a time. Output group g
// (elements 4g to 4g + 3) takes element m from input rev2(m) N/4 + q, where q
// is g's index reversed over the remaining bits; taking q in order makes the
// loads straight and scatters the stores, four neighbours at a time.
__attribute__((target_clones("avx2", "default"))) void FirstStagesWide(
    std::int32_t n, const double* in, const std::uint32_t* reverse, const double* twr,
    const double* twi, double* re, double* im) {
  const std::int32_t quarter = n / 4;
  const TLanes w1r = TLanes{} + twr[1], w1i = TLanes{} + twi[1];
  const TLanes w2r = TLanes{} + twr[2], w2i = TLanes{} + twi[2];
  const TLanes w3r = TLanes{} + twr[3], w3i = TLanes{} + twi[3];
  for (std::int32_t q = 0; q < quarter; q += Lanes) {
    TLanes r0, r1, r2, r3;
    Load(r0, in + q);
    Load(r1, in + 2 * quarter + q);
    Load(r2, in + quarter + q);
    Load(r3, in + 3 * quarter + q);
    TLanes i0{}, i1{}, i2{}, i3{};
    Butterfly(r0, i0, r1, i1, w1r, w1i);
    Butterfly(r2, i2, r3, i3, w1r, w1i);
    Butterfly(r0, i0, r2, i2, w2r, w2i);
    Butterfly(r1, i1, r3, i3, w3r, w3i);
    for (std::int32_t lane = 0; lane < Lanes; ++lane) {
      const std::uint32_t at = reverse[q + lane];  // 4g
      re[at] = r0[lane];
      re[at + 1] = r1[lane];
      re[at + 2] = r2[lane];
      re[at + 3] = r3[lane];
      im[at] = i0[lane];
      im[at + 1] = i1[lane];
      im[at + 2] = i2[lane];
      im[at + 3] = i3[lane];
    }
  }
}

// Stages `half` and 2 `half` in one sweep: each group of four elements goes
// through both stages' butterflies while it is in registers. half is a
// multiple of Lanes.
__attribute__((target_clones("avx2", "default"))) void TwoStages(std::int32_t n, std::int32_t half,
                                                                 const double* twr,
                                                                 const double* twi, double* re,
                                                                 double* im) {
  const double* ar = twr + half;
  const double* ai = twi + half;
  const double* br = twr + 2 * half;
  const double* bi = twi + 2 * half;
  for (std::int32_t start = 0; start < n; start += 4 * half) {
    double* r = re + start;
    double* i = im + start;
    for (std::int32_t k = 0; k < half; k += Lanes) {
      TLanes r0, r1, r2, r3, i0, i1, i2, i3, wr, wi, vr, vi, ur, ui;
      Load(r0, r + k);
      Load(r1, r + k + half);
      Load(r2, r + k + 2 * half);
      Load(r3, r + k + 3 * half);
      Load(i0, i + k);
      Load(i1, i + k + half);
      Load(i2, i + k + 2 * half);
      Load(i3, i + k + 3 * half);
      Load(wr, ar + k);
      Load(wi, ai + k);
      Load(vr, br + k);
      Load(vi, bi + k);
      Load(ur, br + k + half);
      Load(ui, bi + k + half);
      Butterfly(r0, i0, r1, i1, wr, wi);
      Butterfly(r2, i2, r3, i3, wr, wi);
      Butterfly(r0, i0, r2, i2, vr, vi);
      Butterfly(r1, i1, r3, i3, ur, ui);
      Store(r + k, r0);
      Store(r + k + half, r1);
      Store(r + k + 2 * half, r2);
      Store(r + k + 3 * half, r3);
      Store(i + k, i0);
      Store(i + k + half, i1);
      Store(i + k + 2 * half, i2);
      Store(i + k + 3 * half, i3);
    }
  }
}

// One stage alone, for an odd count of stages after the first two.
__attribute__((target_clones("avx2", "default"))) void OneStage(std::int32_t n, std::int32_t half,
                                                                const double* twr,
                                                                const double* twi, double* re,
                                                                double* im) {
  const double* wr = twr + half;
  const double* wi = twi + half;
  for (std::int32_t start = 0; start < n; start += 2 * half) {
    double* r = re + start;
    double* i = im + start;
    std::int32_t k = 0;
    for (; k + Lanes <= half; k += Lanes) {
      TLanes r0, r1, i0, i1, vr, vi;
      Load(r0, r + k);
      Load(r1, r + k + half);
      Load(i0, i + k);
      Load(i1, i + k + half);
      Load(vr, wr + k);
      Load(vi, wi + k);
      Butterfly(r0, i0, r1, i1, vr, vi);
      Store(r + k, r0);
      Store(r + k + half, r1);
      Store(i + k, i0);
      Store(i + k + half, i1);
    }
    for (; k < half; ++k) Butterfly(r[k], i[k], r[k + half], i[k + half], wr[k], wi[k]);
  }
}

}  // namespace

void WindowedFFT(std::int32_t N, std::uint8_t WindowType, const std::int16_t* Samples,
                 double* RealOut, double* ImagOut) {
  if (N > WorkSize) {
    FreeFFTWork();
    Work = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(N));
    WorkSize = N;
  }
  if (WindowType == wtHamming || WindowType == wtBlackman) {
    const double* window = WindowFor(WindowType, N);
    for (std::int32_t i = 0; i < N; ++i) Work[i] = window[i] * Samples[i];
  } else {
    for (std::int32_t i = 0; i < N; ++i) Work[i] = Samples[i];
  }
  RadixTwoFFT(N, Work.get(), TwoPi, RealOut, ImagOut);
}

void RadixTwoFFT(std::int32_t N, const double* RealIn, double AngleNumerator, double* RealOut,
                 double* ImagOut) {
  if (!ValidTransformSize(N) || N < 2) {
    for (std::int32_t i = 0; i < N; ++i) {
      RealOut[i] = 0.0;
      ImagOut[i] = 0.0;
    }
    return;
  }
  FillTwiddles(N, AngleNumerator);
  FillReverse(N, TransformBits(N));
  const double* twr = Plan.TwiddleRe.get();
  const double* twi = Plan.TwiddleIm.get();
  std::int32_t half = 1;
  if (N >= 16) {
    FirstStagesWide(N, RealIn, Plan.Reverse.get(), twr, twi, RealOut, ImagOut);
    half = 4;
  } else if (N >= 4) {
    FirstStages(N, RealIn, Plan.Reverse.get(), twr, twi, RealOut, ImagOut);
    half = 4;
  } else {
    for (std::int32_t i = 0; i < N; ++i) {
      RealOut[i] = RealIn[Plan.Reverse[i]];
      ImagOut[i] = 0.0;
    }
  }
  for (; half <= N / 4; half *= 4) TwoStages(N, half, twr, twi, RealOut, ImagOut);
  if (half <= N / 2) OneStage(N, half, twr, twi, RealOut, ImagOut);
}

void FreeFFTWork() {
  if (WorkSize > 0) {
    Work.reset();
    WorkSize = 0;
  }
  WindowTable.reset();
  WindowTableRoom = 0;
  WindowTableN = 0;
  Plan = TPlan{};
}

bool ValidTransformSize(std::int32_t N) {
  const auto pattern = static_cast<std::uint32_t>(N);
  return pattern >= 2 && std::has_single_bit(pattern);
}

int TransformBits(std::int32_t N) {
  if (N == 0) return 64;
  return std::countr_zero(static_cast<std::uint32_t>(N));
}

std::uint32_t ReverseIndexBits(std::uint32_t Index, int Bits) {
  std::uint32_t result = 0;
  for (int bit = 0; bit < Bits && bit < 32; ++bit) {
    const int target = Bits - 1 - bit;
    if (target < 32 && ((Index >> bit) & 1u) != 0) result |= 1u << target;
  }
  return result;
}

const double* FFTWork() { return Work.get(); }
std::int32_t FFTWorkSize() { return WorkSize; }

}  // namespace Fourier
