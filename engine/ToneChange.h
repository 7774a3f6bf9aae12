#pragma once
// What a buffer's analysis or a command asks of the tone generator. The engine
// reads the tone's settings and says what to change; ApplyToneChange carries
// it out on the window's ToneGen, so that every rule can be tested alone.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct TToneReading {
  int Frequency = 0;   // hertz, as the tone generator plays it
  int LeftVolume = 0;  // percent
  double Hertz = 0.0;  // the exact frequency when it is not Frequency; else 0
  // A wave of many tones plays instead of the sine (a sweep's): its
  // buffers are for whoever asked for it, and Frequency means nothing.
  bool Wave = false;
  double Played() const { return Hertz > 0.0 ? Hertz : Frequency; }
};

struct TToneChange {
  enum TKind : std::uint8_t {
    tcNone,              // leave the tone alone
    tcLevel,             // LeftVolume := Value, then PresetVolume
    tcFrequency,         // Stop, Frequency := Value, Play
    tcFrequencyAtLevel,  // Stop, Frequency := Value, LeftVolume := Volume, Play
    tcStart,             // Frequency := Value, LeftVolume := Volume, RightVolume := 0, Play
    tcWave,              // Stop, the loop := Wave at the level that plays, Play
  };
  TKind Kind = tcNone;
  int Value = 0;
  int Volume = 0;  // percent, for the kinds that set the level with the frequency
  // A frequency between whole hertz, for the kinds that set one; Value is
  // then its nearest whole number.
  double Hertz = 0.0;
  // The loop for tcWave, samples in [-1, 1] whose peak plays as the sine's
  // crest; shared, so that a step carries it without a copy.
  std::shared_ptr<const std::vector<double>> Wave = nullptr;

  static TToneChange Level(int volume) { return {tcLevel, volume}; }
  static TToneChange Frequency(int hertz) { return {tcFrequency, hertz}; }
  static TToneChange ExactFrequency(double hertz) {
    const auto whole = static_cast<int>(std::lround(hertz));
    return {tcFrequency, whole, 0, hertz == whole ? 0.0 : hertz};
  }
  static TToneChange FrequencyAtLevel(int hertz, int volume) {
    return {tcFrequencyAtLevel, hertz, volume};
  }
  static TToneChange Start(int hertz, int volume) { return {tcStart, hertz, volume}; }
  static TToneChange Loop(std::shared_ptr<const std::vector<double>> wave) {
    return {tcWave, 0, 0, 0.0, std::move(wave)};
  }
  bool operator==(const TToneChange&) const = default;
};
