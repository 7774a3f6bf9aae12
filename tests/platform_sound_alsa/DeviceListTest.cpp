// The device list in words, with or without a sound card behind it.

#include <gtest/gtest.h>

#include "platform/sound/alsa/DeviceList.h"

namespace {

// Compares the whole text, so the order of lines, the indents and the line ends count as well as
// the words.
TEST(DeviceListText, SaysWhatEachDoesAndWhenThereIsNoCard) {
  // No mixer was found and no rates are known, so both fields are empty and each must be put in
  // words.
  const std::vector<TListedDevice> plugin{
      {"pulse", {"PulseAudio Sound Server"}, true, true, {}, {}}};
  const std::vector<TListedDevice> card{
      {"hw:CARD=PCH,DEV=0", {"HDA Intel", "ALC"}, true, false, true, {44100, 48000}}};
  // The sound card flag is separate from the list: a plugin can be listed without a card, and an
  // empty list gets the --simulate hint only when the flag is false.
  const struct {
    std::vector<TListedDevice> Devices;
    bool SoundCard;
    const char* Text;
  } cases[] = {
      {card, true,
       "hw:CARD=PCH,DEV=0\n    HDA Intel\n    ALC\n    (records only; stereo line input)\n"
       "    44100, 48000 frames per second\n"},
      {plugin, false,
       "pulse\n    PulseAudio Sound Server\n    (records and plays; no mixer found)\n"
       "    rates unknown: the device could not be opened\n"
       "no sound card found: the devices above need one to measure with; --simulate runs the "
       "meter without one\n"},
      {{},
       false,
       "no ALSA devices found\nno sound card found: --simulate runs the meter without one\n"},
      {{}, true, "no ALSA devices found\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceListText(c.Devices, c.SoundCard), c.Text);
}

}  // namespace
