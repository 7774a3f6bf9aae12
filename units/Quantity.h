#pragma once
// Numbers as people write them on parts and in options: "100n", "4k7",
// "2.2e-6", "0R5", "1M". The one reader of them, for the simulated circuit,
// the card's options, the reference resistor and the sweep's range.

#include <cstddef>
#include <optional>
#include <string_view>

// Reads a number with an optional SI prefix at text[pos] and moves pos past it.
// The prefix may stand in place of the decimal point ("4k7" is 4700, "4R7" is
// 4.7). Prefixes: f p n u (or the micro sign, or Greek mu) m R k M G T, and
// P N U r K as people mark parts in either case (P is pico, not peta). No
// sign: in a circuit a "+" joins parts. After an exponent no prefix is read,
// so "1e-6f" stays a microfarad. Gives nothing when no number stands there or
// it does not fit a double; pos then shows where reading failed. A number
// written right but too large or too small for a double (1e400, 1e-400: not
// zero, but it would read as 0) sets outOfRange when given.
std::optional<double> ReadQuantityAt(std::string_view text, std::size_t& pos,
                                     bool* outOfRange = nullptr);

// The whole of text as one number: an optional sign, then a number as above,
// and after an exponent an optional prefix too ("1e3k"). Nothing else, not
// even blanks, around it. Range checks are the caller's.
std::optional<double> ParseQuantity(std::string_view text, bool* outOfRange = nullptr);
