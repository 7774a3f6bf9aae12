#pragma once
// Numbers as people write them on parts and in options ("100n", "4k7"), read by
// the one reader of quantities, and what an error about them shows.

#include <cstddef>
#include <string>
#include <string_view>

#include "units/Quantity.h"

// The position of byte pos as people count characters, from 1 (UTF-8 aware).
std::size_t CharacterNumber(std::string_view text, std::size_t pos);

// text with control characters escaped, so an error stays one line and shows
// what was given.
std::string Printable(std::string_view text);
