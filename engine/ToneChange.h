#pragma once
// What a buffer's analysis asks of the tone generator. The analysis reads the
// tone's settings and says what to change; the buffer handler applies it to the
// window's ToneGen, so that every step of the analysis can be tested alone.

#include <cstdint>

struct TToneReading {
  int Frequency = 0;   // hertz, as the tone generator plays it
  int LeftVolume = 0;  // percent
};

struct TToneChange {
  enum TKind : std::uint8_t {
    tcNone,       // leave the tone alone
    tcLevel,      // LeftVolume := Value, then PresetVolume
    tcFrequency,  // Stop, Frequency := Value, Play
  };
  TKind Kind = tcNone;
  int Value = 0;

  static TToneChange Level(int volume) { return {tcLevel, volume}; }
  static TToneChange Frequency(int hertz) { return {tcFrequency, hertz}; }
  bool operator==(const TToneChange&) const = default;
};
