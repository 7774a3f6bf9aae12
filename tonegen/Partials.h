#pragma once
// The eight AM levels: the tables behind them, how a level becomes a layer of
// the build, and the 100-byte AMArrayData block that stores the tables.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ui/Component.h"
#include "tonegen/Synthesis.h"
#include "tonegen/ToneTypes.h"

struct TAMTables {
  std::array<std::int16_t, AMLevelCount> Amplitudes{};
  std::array<TTGWave, AMLevelCount> Waveforms{};
  std::array<float, AMLevelCount> Frequencies{};
  std::array<std::int32_t, AMLevelCount> Octaves{4, 4, 4, 4, 4, 4, 4, 4};

  // Every row to share 0, sine, multiple (i + 1) / 2; the octaves stay.
  void Reset();
  std::int32_t AmplitudeSum() const;
};

// A partial's frequency before its share is looked at. With the multiplier it
// follows the main frequency and is held to 20..20000; outOfRange then says the
// product had to be clamped. In hertz, only 1..32767 is a frequency a layer
// can carry; anything else gives 0, so the level adds nothing.
std::int32_t PartialFrequency(float amFrequency, std::int16_t frequency, bool useMultiplier,
                              bool& outOfRange);

// Share of level i once the partial sum has been scaled back to 100.
std::int32_t PartialShare(const TAMTables& tables, int level);

inline constexpr std::size_t AMArrayDataSize = 100;

// The block: the highest row index (always 7), then per row the amplitude,
// the waveform ordinal and the frequency as a float, each 32 bits.
void WriteAMData(TBinaryWriter& writer, const TAMTables& tables);

// Reads a stored block into the tables. A negative row index leaves them
// alone; rows past the eighth are skipped. A block that ends before the rows
// it announces fails the reader and leaves the tables untouched.
void ReadAMData(TBinaryReader& reader, TAMTables& tables);
