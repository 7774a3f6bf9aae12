// The component text of --simulate and `dut`: any text is either a circuit
// whose impedance is a number (or an open circuit) at every test frequency, or
// refused with one line that points into the text.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sound/simulated/ComponentText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto component = TTestPart::Parse(text, error);
  if (!component) {
    if (error.rfind("cannot read \"", 0) != 0 || error.find('\n') != std::string::npos)
      std::abort();
    const auto at = error.rfind("at character ");
    if (at == std::string::npos) std::abort();
    const unsigned long position = std::strtoul(error.c_str() + at + 13, nullptr, 10);
    if (position < 1 || position > size + 1) std::abort();
    return 0;
  }
  for (double frequency : {0.0, 1.0, 980.0, 11025.0, 22049.0}) {
    const TImpedance z = component->ImpedanceAt(2 * 3.141592653589793 * frequency);
    if (!z.Open && !(std::isfinite(z.Z.real()) && std::isfinite(z.Z.imag()))) std::abort();
  }
  return 0;
}
