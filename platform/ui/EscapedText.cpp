#include "platform/ui/EscapedText.h"

#include <cstddef>

namespace {

// The length of the well-formed UTF-8 sequence of two bytes or more that
// starts at text[pos], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
  };
  const unsigned lead = byte(0);
  // The second byte's range is narrower after some leads: it shuts out
  // overlong forms, surrogates and code points past U+10FFFF.
  unsigned low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  // U+0080 to U+009F are control characters too.
  if (lead == 0xC2 && byte(1) <= 0x9F) return 0;
  return length;
}

void AppendHex(std::string& out, unsigned char c) {
  constexpr char Digits[] = "0123456789abcdef";
  out += "\\x";
  out += Digits[c >> 4];
  out += Digits[c & 0xF];
}

// The escaped form of the character at text[pos]; pos moves past it.
std::string EscapedCharacter(std::string_view text, std::size_t& pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c >= 0x20 && c < 0x7F) {
    ++pos;
    return c == '\\' ? "\\\\" : std::string(1, static_cast<char>(c));
  }
  if (const std::size_t length = SequenceLength(text, pos)) {
    pos += length;
    return std::string(text.substr(pos - length, length));
  }
  ++pos;
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default: {
      std::string out;
      AppendHex(out, c);
      return out;
    }
  }
}

}  // namespace

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out += EscapedCharacter(text, pos);
  return out;
}

std::string EchoedText(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string next = EscapedCharacter(text, pos);
    if (out.size() + next.size() > limit) return out + "...";
    out += next;
  }
  return out;
}
