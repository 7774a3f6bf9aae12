// The images handed to the simulated card's sound player: any bytes are
// either refused with a reason or give samples within full scale, and reading
// never leaves the bytes given.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound/simulated/WaveImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto samples = DecodeWaveImage(data, size, error);
  if (!samples) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (samples->Left.empty() || samples->Left.size() > size) std::abort();
  for (double v : samples->Left) {
    if (!(std::abs(v) <= 1.01)) std::abort();
  }
  return 0;
}
