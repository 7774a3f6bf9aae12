// The one reader of numbers with units: any text is either one finite number,
// which the reader of a number inside a longer text finds the same, or
// nothing; and what the files write of it reads back as the same number.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "units/Quantity.h"
#include "units/SiText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  bool outOfRange = false;
  const auto inside = ReadQuantityAt(text, pos, &outOfRange);
  if (pos > size || (inside && !std::isfinite(*inside)) || (inside && outOfRange)) std::abort();

  const auto whole = ParseQuantity(text, &outOfRange);
  if (!whole) return 0;
  if (!std::isfinite(*whole) || outOfRange) std::abort();
  // Without a sign or an exponent the two readers agree to the last bit.
  if (text.find_first_of("+-eE") == std::string_view::npos &&
      (!inside || *inside != *whole || pos != size))
    std::abort();
  const auto again = ParseQuantity(SignificantText(*whole, 17));
  if (!again || *again != *whole) std::abort();
  return 0;
}
