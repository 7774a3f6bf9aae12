/*
 * Lists the frequencies whose period is a whole number of samples and finds those closest to a
 * request. Both lookups share one ascending list and one logarithmic nearest search.
 */
#include "engine/TestFrequencies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool IsWholeSampleFrequency(int hertz) { return hertz > 0 && WholeSampleRate % hertz == 0; }

const std::vector<int>& WholeSampleFrequencies() {
  // Built once, on the first call; a later change of HighestTestFrequency does not reach it.
  static const std::vector<int> frequencies = [] {
    std::vector<int> list;
    for (int f = LowestTestFrequency; f <= HighestTestFrequency; ++f)
      if (IsWholeSampleFrequency(f)) list.push_back(f);
    return list;
  }();
  return frequencies;
}

namespace {

// Index of the nearest frequency on a log scale.
std::size_t NearestIndex(double hertz) {
  const auto& list = WholeSampleFrequencies();
  const double target = std::log(hertz);
  std::size_t best = 0;
  // Strict comparison keeps the earlier, lower entry on a tie.
  for (std::size_t i = 1; i < list.size(); ++i)
    if (std::abs(std::log(list[i]) - target) < std::abs(std::log(list[best]) - target)) best = i;
  return best;
}

}  // namespace

int NearestWholeSampleFrequency(double hertz) {
  return WholeSampleFrequencies()[NearestIndex(hertz)];
}

std::string NearbyWholeSampleFrequencies(double hertz, int count) {
  const auto& list = WholeSampleFrequencies();
  const auto n = static_cast<std::ptrdiff_t>(list.size());
  count = std::clamp(count, 1, static_cast<int>(n));
  // For 1000 Hz and count 6 the nearest is 980, so the window starts two entries lower: 882, 900,
  // 980, 1050, 1225, 1260.
  auto first = static_cast<std::ptrdiff_t>(NearestIndex(hertz)) - (count - 1) / 2;
  // At either end the window shifts instead of shrinking.
  first = std::clamp<std::ptrdiff_t>(first, 0, n - count);
  std::string text;
  for (std::ptrdiff_t i = first; i < first + count; ++i) {
    if (!text.empty()) text += ", ";
    text += std::to_string(list[static_cast<std::size_t>(i)]);
  }
  return text;
}
