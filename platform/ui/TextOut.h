#pragma once
// Messages for the user on a standard stream, each written whole and flushed
// at once, so that a script reading the meter's output sees a line as soon as
// it is said, in the order it was said.

#include <cstdio>
#include <string>
#include <string_view>

// The text as it is; it brings its own line ends. False when the stream
// refused it.
bool Say(std::FILE* stream, std::string_view text);
// The text and a line end.
bool SayLine(std::FILE* stream, std::string_view text);

// While it lives, whatever is said on `stream` is also kept, so that a
// message written for a terminal can be shown in a window too.
class TSaidText {
 public:
  explicit TSaidText(std::FILE* stream);
  ~TSaidText();
  TSaidText(const TSaidText&) = delete;
  TSaidText& operator=(const TSaidText&) = delete;

  const std::string& Text() const { return Kept; }

 private:
  friend void KeepSaid(std::FILE* stream, std::string_view text);
  std::FILE* Stream;
  std::string Kept;
  TSaidText* Outer;
};
