// The stored AMArrayData block of a tone generator: any block is either read
// or refused with the tables left as they were, and whatever it puts in the
// tables (amplitudes, waveforms and frequencies unchecked) builds an image of
// the right size in both frequency modes.

#include <cstdint>
#include <cstdlib>

#include "tonegen/ToneGen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TToneGen tone;
  const TAMTables before = tone.AMTables();
  const TLoadResult loaded = tone.ReadSettings({{"AMArrayData", TBinaryData(data, data + size)}});
  if (!loaded) {
    if (tone.AMTables().Amplitudes != before.Amplitudes ||
        tone.AMTables().Frequencies != before.Frequencies ||
        tone.AMTables().Waveforms != before.Waveforms) {
      std::abort();
    }
    return 0;
  }
  tone.Duration = 10;
  tone.Quality = tgLoQ;
  for (bool multiplier : {true, false}) {
    tone.AMUseMultiplier = multiplier;
    if (!tone.PrepareADSR() || tone.ImageSize() != 441 * 2 + 76) std::abort();
  }
  return 0;
}
