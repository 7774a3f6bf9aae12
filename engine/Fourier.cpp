#include "engine/Fourier.h"

#include <bit>
#include <cmath>
#include <memory>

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
  const int bits = TransformBits(N);
  for (std::int32_t i = 0; i < N; ++i) {
    const std::uint32_t j = ReverseIndexBits(static_cast<std::uint32_t>(i), bits);
    RealOut[j] = RealIn[i];
    ImagOut[j] = 0.0;
  }
  for (std::int32_t half = 1, block = 2; block <= N; half = block, block *= 2) {
    const double delta = AngleNumerator / block;
    const double s = std::sin(0.5 * delta);
    const double alpha = 2.0 * s * s;
    const double beta = std::sin(delta);
    for (std::int32_t start = 0; start < N; start += block) {
      double wr = 1.0;
      double wi = 0.0;
      for (std::int32_t n = 0; n < half; ++n) {
        const std::int32_t j = start + n;
        const std::int32_t k = j + half;
        const double tr = wr * RealOut[k] - wi * ImagOut[k];
        const double ti = wr * ImagOut[k] + wi * RealOut[k];
        RealOut[k] = RealOut[j] - tr;
        ImagOut[k] = ImagOut[j] - ti;
        RealOut[j] = RealOut[j] + tr;
        ImagOut[j] = ImagOut[j] + ti;
        const double t = alpha * wr + beta * wi;
        wi = wi - (alpha * wi - beta * wr);
        wr = wr - t;
      }
    }
    if (block > N / 2) break;  // the next block size would not fit a 32-bit count
  }
}

void FreeFFTWork() {
  if (WorkSize > 0) {
    Work.reset();
    WorkSize = 0;
  }
  WindowTable.reset();
  WindowTableRoom = 0;
  WindowTableN = 0;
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
