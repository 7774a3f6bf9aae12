#pragma once
// The enumerations of the tone generator. Each is stored in one byte; the
// ordinals are part of the stored settings and of the AMArrayData block.

#include <cstdint>

enum TTGWave : std::uint8_t {
  tgSine = 0,
  tgSquare = 1,
  tgTriangle = 2,
  tgSawtooth = 3,
  tgNoise = 4
};

enum TTGResolution : std::uint8_t { tg16Bit = 0, tg8Bit = 1 };

enum TTGQuality : std::uint8_t { tgHiQ = 0, tgLoQ = 1 };

enum TTGAMLevel : std::uint8_t {
  tgAMLevel1 = 0,
  tgAMLevel2 = 1,
  tgAMLevel3 = 2,
  tgAMLevel4 = 3,
  tgAMLevel5 = 4,
  tgAMLevel6 = 5,
  tgAMLevel7 = 6,
  tgAMLevel8 = 7,
};

inline constexpr int AMLevelCount = 8;
