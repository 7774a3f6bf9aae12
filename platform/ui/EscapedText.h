#pragma once
// Text that came from outside (a typed line, an option, a file name) as it may
// be echoed in a one-line message: what would move the cursor, end the line,
// drive the terminal or cut a C string short is written as an escape, so the
// user sees exactly the bytes that were refused and the message stays one line.
//
//   EscapedText("ab\x01\tc\\")  gives  ab\x01\tc\\    (backslash escaped too)
//
// Printable UTF-8 stays as it is; control characters (C0, DEL and C1), and
// bytes that are not part of a well-formed UTF-8 sequence, become \t, \n, \r
// or \xNN.

#include <cstddef>
#include <string>
#include <string_view>

std::string EscapedText(std::string_view text);

// How much of a value a message echoes: enough to recognise it, short of a
// flood when the value is a whole file pasted in.
inline constexpr std::size_t EchoLimit = 80;
// A file's path may well be longer and still be typed on purpose.
inline constexpr std::size_t PathEchoLimit = 240;

// EscapedText cut to at most `limit` bytes, then "..." when the text goes on;
// an escape or a UTF-8 character is never cut in two.
std::string EchoedText(std::string_view text, std::size_t limit = EchoLimit);
