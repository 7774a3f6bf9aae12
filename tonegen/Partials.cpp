/*
 * Works out what each of the eight partial rows contributes and moves the rows to and from a
 * binary block. A row's frequency and share are computed separately: the frequency is clamped or
 * rejected, and the share shrinks when the rows together exceed 100. Reading fills a copy that
 * replaces the tables only at the end.
 */
#include "tonegen/Partials.h"

#include <cmath>

void TAMTables::Reset() {
  for (int i = 0; i < AMLevelCount; ++i) {
    Amplitudes[i] = 0;
    Waveforms[i] = tgSine;
    Frequencies[i] = static_cast<float>(i + 1) / 2;
  }
}

std::int32_t TAMTables::AmplitudeSum() const {
  std::int32_t sum = 0;
  for (std::int16_t amplitude : Amplitudes) sum += amplitude;
  return sum;
}

std::int32_t PartialFrequency(float amFrequency, std::int16_t frequency, bool useMultiplier,
                              bool& outOfRange) {
  outOfRange = false;
  if (useMultiplier) {
    const long double product = static_cast<long double>(frequency) * amFrequency;
    // Compared before truncation so that a product beyond 32 bits (or not a
    // number at all) is clamped instead of converted.
    if (std::isnan(product) || product < 20) {
      outOfRange = true;
      return 20;
    }
    // Products from 20000 to just below 20001 truncate to 20000 and do not count as clamped.
    if (product >= 20001) {
      outOfRange = true;
      return 20000;
    }
    return static_cast<std::int32_t>(product);
  }
  // Written as a negation so that a NaN also gives 0.
  if (!(amFrequency >= 1 && amFrequency < 32768)) return 0;
  return static_cast<std::int32_t>(amFrequency);
}

std::int32_t PartialShare(const TAMTables& tables, int level) {
  const std::int32_t sum = tables.AmplitudeSum();
  std::int32_t A = tables.Amplitudes[level];
  // The division drops fractions: three shares of 60 sum to 180 and become 33 each, 99 in all.
  if (sum > 100) A = A * 100 / sum;
  return A;
}

void WriteAMData(TBinaryWriter& writer, const TAMTables& tables) {
  writer.WriteInt32(AMLevelCount - 1);
  for (int i = 0; i < AMLevelCount; ++i) {
    writer.WriteInt32(tables.Amplitudes[i]);
    writer.WriteUInt32(tables.Waveforms[i]);
    writer.WriteFloat(tables.Frequencies[i]);
  }
}

void ReadAMData(TBinaryReader& reader, TAMTables& tables) {
  std::int32_t n = 0;
  if (!reader.ReadInt32(n) || n < 0) return;
  // Comparing before adding one keeps the largest 32-bit index from overflowing.
  const int rows = n < AMLevelCount ? n + 1 : AMLevelCount;

  // Starting from the present tables keeps the octaves, and the rows a short block does not
  // mention.
  TAMTables read = tables;
  for (int i = 0; i < rows; ++i) {
    std::uint32_t amplitude = 0, waveform = 0;
    float frequency = 0;
    if (!reader.ReadUInt32(amplitude) || !reader.ReadUInt32(waveform) ||
        !reader.ReadFloat(frequency)) {
      return;
    }
    read.Amplitudes[i] = static_cast<std::int16_t>(amplitude & 0xFFFF);
    read.Waveforms[i] = static_cast<TTGWave>(waveform & 0xFF);
    read.Frequencies[i] = frequency;
  }
  tables = read;
}
