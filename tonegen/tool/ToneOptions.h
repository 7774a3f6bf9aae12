#pragma once
// The values of brindavel-tone's command line, read from their texts. Every
// reader either fills its result or returns the one line that says what is
// wrong with the text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tonegen/ToneTypes.h"

struct TPartialOption {
  TTGAMLevel Level = tgAMLevel1;
  std::int16_t Amplitude = 0;
  std::optional<float> Frequency;  // a number: multiple or hertz
  std::string Note;                // otherwise a note name
  std::optional<TTGWave> Waveform;
};

// A whole number within low..high, named in the error.
std::optional<std::string> ReadWhole(const std::string& what, const std::string& text, long low,
                                     long high, long& value);

// Whole numbers separated by commas, exactly count of them, each in low..high.
std::optional<std::string> ReadList(const std::string& what, const std::string& text,
                                    std::size_t count, long low, long high,
                                    std::vector<long>& values);

std::optional<TTGWave> WaveformNamed(const std::string& name);

// LEVEL:AMPLITUDE:FREQUENCY[:WAVEFORM]
std::optional<std::string> ReadPartial(const std::string& text, TPartialOption& partial);
