#pragma once
// Note names in a terse music notation: an optional octave prefix ("O4", or
// "<" and ">" to step down and up), a letter A to G, and an optional sharp
// ("#" or "+") or flat ("-"); or "N" and a note number. Octaves run from A up
// to the G sharp above it; note 48 is A at 440 Hz.

#include <cstdint>
#include <string_view>

struct TParsedNote {
  std::int32_t Frequency = 0;  // whole hertz, 0 when the text names no valid note
  std::int32_t Octave = 0;     // the octave as the text left it
};

TParsedNote ParseNote(std::string_view text, std::int32_t octave);

// Equal-tempered frequency of note number n, rounded half up.
std::int32_t NoteFrequency(std::int32_t n);
