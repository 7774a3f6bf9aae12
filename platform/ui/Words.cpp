/*
 * Splits and compares command text without copying: Trim and SplitLine return views into the
 * caller's buffer, which must outlive them. Blank text gives empty views, and ReadCount gives
 * nothing unless the whole text is a number.
 */
#include "platform/ui/Words.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr std::string_view Blanks = " \t\r\n";

// The cast matters: tolower is undefined for negative values, which bytes above 127 are where char
// is signed.
char LowerByte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), LowerByte);
  return out;
}

bool IsWord(std::string_view text, std::string_view word) {
  return std::ranges::equal(text, word, [](char a, char b) { return LowerByte(a) == b; });
}

TSplitLine SplitLine(std::string_view line) {
  TSplitLine split;
  split.Text = Trim(line);
  const auto space = split.Text.find_first_of(" \t");
  split.Word = split.Text.substr(0, space);
  if (space != std::string_view::npos) split.Argument = Trim(split.Text.substr(space));
  return split;
}

std::optional<std::int64_t> ReadCount(std::string_view text) {
  // from_chars would accept a minus sign, so the first character must be a digit; "12x" fails
  // below because parsing stops at the x.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}
