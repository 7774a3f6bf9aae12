/*
 * Turns the text of one note into a frequency in whole hertz and the octave that holds after it.
 * ParseNote trims and upper-cases the text, then reads either "N" with a note number or an octave
 * change followed by a letter and an accidental. Both ways end in one note number, which
 * NoteFrequency converts. A frequency of 0 means no usable note, and an octave comes back in every
 * case.
 */
#include "tonegen/Notes.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

std::string TrimmedUpper(std::string_view text) {
  // Blanks and control characters: everything up to the space.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Returns -1 for anything that is no digit in the base, so "A" is refused in decimal. Lower case
// is not recognised.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

// The integer conversion of note numbers: leading blanks, a sign, decimal or
// hexadecimal after "$" or "0X", and nothing after the digits. The text is
// already upper case.
std::optional<std::int32_t> ToInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && text[1] == 'X') {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checking after each digit keeps the 64-bit value from overflowing on long texts. One more
    // than INT32_MAX passes here because it is valid with a minus sign; the check after the
    // negation refuses it without one.
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Semitones above A, where the octave begins. B to C and E to F are one step apart, which is why
// ParseNote refuses a sharp on B or E and a flat on C or F.
int Semitone(char letter) {
  switch (letter) {
    case 'A':
      return 0;
    case 'B':
      return 2;
    case 'C':
      return 3;
    case 'D':
      return 5;
    case 'E':
      return 7;
    case 'F':
      return 8;
    case 'G':
      return 10;
    default:
      return -1;
  }
}

}  // namespace

// Note 48, the A of octave 4, is 440 Hz and twelve notes double it. Adding 0.5 rounds to the
// nearest: note 51 is 523.25 Hz and gives 523.
std::int32_t NoteFrequency(std::int32_t n) {
  const long double power = std::pow(2.0L, static_cast<long double>(n - 48) / 12);
  return static_cast<std::int32_t>(440 * power + 0.5L);
}

TParsedNote ParseNote(std::string_view text, std::int32_t octave) {
  const std::string upper = TrimmedUpper(text);
  std::string_view rest = upper;
  std::int32_t o = octave;
  std::int64_t n = -1;

  if (!rest.empty() && rest.front() == 'N') {
    const std::optional<std::int32_t> number = ToInteger(rest.substr(1));
    if (number && *number <= 121) n = *number;
    // ToInteger has judged the whole remainder, so nothing is left to refuse below. The octave
    // plays no part in a numbered note.
    rest = {};
  } else {
    if (!rest.empty() && rest.front() == 'O') {
      rest.remove_prefix(1);
      if (rest.empty() || rest.front() < '0' || rest.front() > '9') return {0, o};
      o = rest.front() - '0';
      rest.remove_prefix(1);
    } else {
      // Each sign moves one octave and stops at 0 or 9. A text of such signs alone gives frequency
      // 0 but still returns the new octave.
      while (!rest.empty() && (rest.front() == '<' || rest.front() == '>')) {
        if (rest.front() == '<') {
          if (o > 0) --o;
        } else if (o < 9) {
          ++o;
        }
        rest.remove_prefix(1);
      }
    }
    if (!rest.empty() && Semitone(rest.front()) >= 0) {
      const char letter = rest.front();
      int semitone = Semitone(letter);
      bool valid = true;
      rest.remove_prefix(1);
      if (!rest.empty() && (rest.front() == '+' || rest.front() == '#')) {
        rest.remove_prefix(1);
        if (letter == 'B' || letter == 'E')
          valid = false;
        else
          ++semitone;
      } else if (!rest.empty() && rest.front() == '-') {
        rest.remove_prefix(1);
        if (letter == 'C' || letter == 'F') {
          valid = false;
        } else if (--semitone < 0) {
          // A flat A is the last semitone of the octave below: "O4A-" becomes 11 + 12 * 3 = 47, or
          // 415 Hz, and octave 3 is returned.
          semitone = 11;
          if (--o < 0) valid = false;
        }
      }
      if (valid) n = semitone + std::int64_t{12} * o;
    }
  }

  // Note 121 is already far above 20000 Hz; beyond it the power is not worth forming.
  if (!rest.empty() || n > 121) n = -1;
  if (n < 0) return {0, o};
  const std::int32_t f = NoteFrequency(static_cast<std::int32_t>(n));
  // Note 114 at 19912 Hz is the highest that passes; 115 is above 20000 and gives 0.
  return {(f >= 20 && f <= 20000) ? f : 0, o};
}
