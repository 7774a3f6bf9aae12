/*
 * Checks which strings CheckAlsaDeviceName takes as ALSA device names, and that each refusal
 * explains itself in the error string.
 */
#include <gtest/gtest.h>

#include "platform/sound/alsa/DeviceName.h"

namespace {

TEST(DeviceName, TakesTheNamesPeopleGiveAlsa) {
  for (const char* name :
       {"default", "hw:1", "hw:1,0", "plughw:CARD=USB,DEV=0", "sysdefault:CARD=PCH",
        "plug:'hw:0,0'", "front:CARD=\"My Card\",DEV=0", "dmix", "my_card.out-2"}) {
    std::string error;
    EXPECT_TRUE(CheckAlsaDeviceName(name, error)) << name << ": " << error;
  }
}

TEST(DeviceName, RefusesMalformedNamesWithTheReason) {
  struct TCase {
    std::string Name;
    const char* Reason;
  };
  // The newline case is the accepted "hw:1" plus one character, so only the control character can
  // be the cause of its refusal.
  const TCase cases[] = {
      {"", "empty"},
      {std::string(256, 'a'), "longer than 255"},
      {"hw:1\n", "control character"},
      {"hw:", "not an ALSA device name"},
      {":0", "not an ALSA device name"},
      {"hw 1", "not an ALSA device name"},
      {"plug:'hw:0", "not an ALSA device name"},
      {"{ type hw card 0 }", "not an ALSA device name"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CheckAlsaDeviceName(c.Name, error)) << c.Name;
    // Only a part of the message is compared, so the words around the reason may change.
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
  }
}

}  // namespace
