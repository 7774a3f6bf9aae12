#pragma once
// The card's noise: a pair of Gaussian values for every input frame, drawn from
// the frame's number and the seed alone, so the same seed gives the same noise
// however the frames are cut into buffers.

#include <cstddef>
#include <cstdint>

// Adds sigma times a standard normal value to each of count left and right
// samples, the first of them belonging to input frame `first`. seed is the
// mixed seed of the card.
void AddGaussianNoise(std::uint64_t seed, double sigma, std::int64_t first, double* left,
                      double* right, std::size_t count);

// The frame's 64 random bits; the upper half gives the radius, the lower the angle.
std::uint64_t MixBits(std::uint64_t x);

// The standard normal pair of one frame's bits.
struct TNormalPair {
  double Left, Right;
};
TNormalPair NormalPair(std::uint64_t bits);
