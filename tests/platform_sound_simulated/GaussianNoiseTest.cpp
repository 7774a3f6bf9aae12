#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "platform/sound/simulated/GaussianNoise.h"

namespace {

// The pair as the maths library gives it: radius sqrt(-2 ln u1), angle 2 pi u2.
TNormalPair LibraryPair(std::uint64_t bits) {
  const double u1 = (static_cast<double>(bits >> 32) + 0.5) / 4294967296.0;
  const double u2 = static_cast<double>(bits & 0xFFFFFFFFu) / 4294967296.0;
  const double radius = std::sqrt(-2.0 * std::log(u1));
  return {radius * std::cos(2 * std::numbers::pi * u2),
          radius * std::sin(2 * std::numbers::pi * u2)};
}

// The table and series forms stay within rounding of the library's values, at
// the ends of both ranges, at the tables' seams and on random bits.
TEST(GaussianNoise, PairsAgreeWithTheMathsLibrary) {
  std::vector<std::uint64_t> cases = {0,
                                      0xFFFFFFFFFFFFFFFFull,
                                      0x00000000FFFFFFFFull,
                                      0xFFFFFFFF00000000ull,
                                      0x8000000040000000ull,
                                      0x7FFFFFFF3FFFFFFFull,
                                      0x0000000100400000ull,
                                      0x01FFFFFF003FFFFFull,
                                      0x00FFFFFFC0000000ull};
  std::mt19937_64 random(99);
  for (int i = 0; i < 200000; ++i) cases.push_back(random());
  for (std::uint64_t bits : cases) {
    const TNormalPair got = NormalPair(bits);
    const TNormalPair want = LibraryPair(bits);
    ASSERT_NEAR(got.Left, want.Left, 1e-14) << std::hex << bits;
    ASSERT_NEAR(got.Right, want.Right, 1e-14) << std::hex << bits;
  }
}

// Noise is added to what is there, per frame from the frame's number alone,
// the same whether frames come four at a time or singly.
TEST(GaussianNoise, AddsTheFramesPairTimesSigma) {
  std::vector<double> left(11, 100.0), right(11, -3.0);
  AddGaussianNoise(77, 2.5, 1000, left.data(), right.data(), left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    const TNormalPair pair = NormalPair(MixBits(77 ^ (1000 + i)));
    EXPECT_EQ(left[i], 100.0 + 2.5 * pair.Left) << i;
    EXPECT_EQ(right[i], -3.0 + 2.5 * pair.Right) << i;
  }
}

}  // namespace
