#pragma once
// Windowed radix-2 transforms of 16-bit sample blocks. The twiddle factor is
// advanced by a recurrence, never looked up: the spectra must round exactly as
// that recurrence rounds.
//
// Sign convention: X[k] = sum x[n] e^(+2 pi i n k / N) for AngleNumerator +2 pi,
// the conjugate of the usual forward transform. The impedance evaluation's
// phase order depends on it.

#include <cstdint>

namespace Fourier {

enum : std::uint8_t { wtNone = 0, wtHamming = 1, wtBlackman = 2 };

inline constexpr double TwoPi = 6.283185307179586;
inline constexpr double FourPi = 12.566370614359172;

// Fills the first N elements of RealOut and ImagOut with the spectrum of the
// windowed samples. No bounds are tested: the caller guarantees the room.
// Window types above 2 are taken as no window.
void WindowedFFT(std::int32_t N, std::uint8_t WindowType, const std::int16_t* Samples,
                 double* RealOut, double* ImagOut);

// The imaginary part of the input is zero. RealIn must not overlap the outputs.
// An invalid size is no error: the first N outputs become zeros.
void RadixTwoFFT(std::int32_t N, const double* RealIn, double AngleNumerator, double* RealOut,
                 double* ImagOut);

// Releases the work buffer that WindowedFFT keeps between calls.
void FreeFFTWork();

// 2, 4, 8, ... up to 2^31 taken as a 32-bit pattern.
bool ValidTransformSize(std::int32_t N);

// Index of the lowest set bit of N, or 64 when N is 0.
int TransformBits(std::int32_t N);

// The low Bits bits of Index in reverse order; 0 when Bits is 0 or less.
std::uint32_t ReverseIndexBits(std::uint32_t Index, int Bits);

// The work buffer as it stands, for those who check that it only grows.
const double* FFTWork();
std::int32_t FFTWorkSize();

}  // namespace Fourier
