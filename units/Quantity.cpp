#include "units/Quantity.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool IsDigit(std::string_view text, std::size_t pos) {
  return pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0;
}

// The decimal exponent of the prefix at text[pos] and its length in bytes.
struct TPrefix {
  int Exponent = 0;
  std::size_t Length = 0;
};

std::optional<TPrefix> ReadPrefix(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  switch (text[pos]) {
    case 'f':
      return TPrefix{-15, 1};
    // Parts are marked in capitals as often as not ("10UF", "100NF", "4R7"),
    // and none of these capitals is a prefix a meter meets otherwise.
    case 'p':
    case 'P':
      return TPrefix{-12, 1};
    case 'n':
    case 'N':
      return TPrefix{-9, 1};
    case 'u':
    case 'U':
      return TPrefix{-6, 1};
    case 'm':
      return TPrefix{-3, 1};
    case 'R':
    case 'r':
      return TPrefix{0, 1};
    case 'k':
    case 'K':
      return TPrefix{3, 1};
    case 'M':
      return TPrefix{6, 1};
    case 'G':
      return TPrefix{9, 1};
    case 'T':
      return TPrefix{12, 1};
    default:
      break;
  }
  // micro as the micro sign or the Greek letter
  const std::string_view rest = text.substr(pos);
  if (rest.starts_with("\xC2\xB5") || rest.starts_with("\xCE\xBC")) return TPrefix{-6, 2};
  return std::nullopt;
}

std::optional<double> ReadNumber(std::string_view text, std::size_t& pos, bool* outOfRange,
                                 bool prefixAfterExponent) {
  if (outOfRange) *outOfRange = false;
  std::string digits;
  std::size_t p = pos;
  while (IsDigit(text, p)) digits += text[p++];
  bool point = false;
  if (p < text.size() && text[p] == '.') {
    point = true;
    digits += text[p++];
    while (IsDigit(text, p)) digits += text[p++];
  }
  if (digits.empty() || digits == ".") {
    pos = p;
    return std::nullopt;
  }
  long exponent = 0;
  bool hasExponent = false;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    bool negative = false;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) negative = text[q++] == '-';
    if (IsDigit(text, q)) {
      hasExponent = true;
      while (IsDigit(text, q)) {
        // Far past any double; the number is refused below either way.
        if (exponent < 100000) exponent = exponent * 10 + (text[q] - '0');
        ++q;
      }
      if (negative) exponent = -exponent;
      p = q;
    }
  }
  if (hasExponent && prefixAfterExponent) {
    if (auto prefix = ReadPrefix(text, p)) {
      p += prefix->Length;
      exponent += prefix->Exponent;
    }
  } else if (!hasExponent) {
    if (auto prefix = ReadPrefix(text, p)) {
      p += prefix->Length;
      exponent = prefix->Exponent;
      if (!point && IsDigit(text, p)) {
        digits += '.';
        while (IsDigit(text, p)) digits += text[p++];
      }
    }
  }
  // In the C locale: the program's own may want a comma where the text has a point.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  const std::string number = digits + "e" + std::to_string(exponent);
  const double value = strtod_l(number.c_str(), nullptr, c);
  // Below the smallest normal double a value has lost its digits, down to 0.
  const bool zero = digits.find_first_of("123456789") == std::string::npos;
  if (!std::isfinite(value) || (!zero && std::fpclassify(value) != FP_NORMAL)) {
    if (outOfRange) *outOfRange = true;
    return std::nullopt;
  }
  pos = p;
  return value;
}

}  // namespace

std::optional<double> ReadQuantityAt(std::string_view text, std::size_t& pos, bool* outOfRange) {
  return ReadNumber(text, pos, outOfRange, false);
}

std::optional<double> ParseQuantity(std::string_view text, bool* outOfRange) {
  if (outOfRange) *outOfRange = false;
  bool negative = false;
  std::size_t pos = 0;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    pos = 1;
  }
  const auto value = ReadNumber(text, pos, outOfRange, true);
  if (!value || pos != text.size()) return std::nullopt;
  return negative ? -*value : *value;
}
