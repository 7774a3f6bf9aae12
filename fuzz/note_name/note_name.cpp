// Note texts: any text names a note from 20 to 20000 Hz in octave 0 to 9, or
// nothing, and SetNote changes the frequency only for a note.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tonegen/Notes.h"
#include "tonegen/ToneGen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t octave = data[0] % 10;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const TParsedNote note = ParseNote(text, octave);
  if (note.Frequency != 0) {
    if (note.Frequency < 20 || note.Frequency > 20000) std::abort();
    if (note.Octave < 0 || note.Octave > 9) std::abort();
  }

  TToneGen tone;  // at octave 4
  const TParsedNote atFour = ParseNote(text, 4);
  const std::int32_t set = tone.SetNote(text);
  if (set != atFour.Frequency) std::abort();
  if (set != 0 && (tone.Frequency != set || tone.NoteOctave() != atFour.Octave)) std::abort();
  if (set == 0 && (tone.Frequency != 440 || tone.NoteOctave() != 4)) std::abort();
  return 0;
}
