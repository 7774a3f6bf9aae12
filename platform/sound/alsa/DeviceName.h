#pragma once
// The name given with --device, checked before alsa-lib sees it: a PCM name
// such as default, hw:1, plughw:CARD=USB,DEV=0 or a name from the user's ALSA
// configuration. Whether a device of that name exists is not asked here.

#include <string>
#include <string_view>

// True for a well-formed name; otherwise false with a one-line reason in error.
bool CheckAlsaDeviceName(std::string_view name, std::string& error);
