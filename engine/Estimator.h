#pragma once

#include <cstdint>

// How a buffer's tone is read: the windowed transform at each mode's own
// frequency and the least-squares fit elsewhere, or one of them everywhere.
enum TEstimator : std::uint8_t { esDefault, esTransform, esFit };
