#pragma once
// Numbers as people write them on parts and in options: "100n", "4k7", "2.2e-6",
// "0R5". Shared by the component text and the card's options.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reads a number with an optional SI prefix at text[pos] and moves pos past it.
// The prefix may stand in place of the decimal point ("4k7" is 4700, "4R7" is
// 4.7). Gives nothing when no number stands there or it does not fit a double;
// pos then shows where reading failed. A number written right but too large
// or too small for a double (1e400, 1e-400: not zero, but it would read as 0)
// sets outOfRange when given.
std::optional<double> ReadQuantity(std::string_view text, std::size_t& pos,
                                   bool* outOfRange = nullptr);

// The position of byte pos as people count characters, from 1 (UTF-8 aware).
std::size_t CharacterNumber(std::string_view text, std::size_t pos);

// text with control characters escaped, so an error stays one line and shows
// what was given.
std::string Printable(std::string_view text);
