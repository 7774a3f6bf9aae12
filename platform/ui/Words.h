#pragma once
// The words of a line typed or piped in, and of an option's value, read one
// way everywhere: blanks around a line and between its first word and the
// rest do not count, and a keyword matches in any case ("LOG OFF" is "log
// off"), while what the user names (a file, a component) stays as written.
//
//   const TSplitLine line = SplitLine("  Wait-For  calibration done ");
//   IsWord(line.Word, "wait-for")   // true; line.Argument is "calibration done"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The line without the blanks (spaces, tabs, line ends) around it.
std::string_view Trim(std::string_view text);

// The text in lower case, byte by byte (keywords are plain ASCII).
std::string Lower(std::string_view text);

// Whether text is the keyword `word` (given in lower case), in any case.
bool IsWord(std::string_view text, std::string_view word);

struct TSplitLine {
  std::string_view Text;      // the trimmed line
  std::string_view Word;      // the first word as typed
  std::string_view Argument;  // the rest, trimmed; empty when there is none
};

// A line taken apart at its first space or tab; the views point into `line`.
TSplitLine SplitLine(std::string_view line);

// A count given with --buffers or typed after wait: a whole number without
// sign, spaces or exponent, read the same in every locale. Nothing when the
// text is not one or does not fit.
std::optional<std::int64_t> ReadCount(std::string_view text);
