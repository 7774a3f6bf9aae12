/*
 * Checks the form of a device name without asking alsa-lib. Length and control characters are
 * checked first, then the part before the first colon and the arguments after it, and the first
 * failure writes its reason to error.
 */
#include "platform/sound/alsa/DeviceName.h"

namespace {

constexpr std::size_t MaxNameLength = 255;

bool IdentifierCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

}  // namespace

bool CheckAlsaDeviceName(std::string_view name, std::string& error) {
  if (name.empty()) {
    error = "--device: the device name is empty";
    return false;
  }
  if (name.size() > MaxNameLength) {
    error = "--device: the device name is longer than 255 characters";
    return false;
  }
  for (const char c : name) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass for a
    // control character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      error = "--device: the device name holds a control character";
      return false;
    }
  }
  const std::size_t colon = name.find(':');
  const std::string_view base = name.substr(0, colon);
  bool identifier = !base.empty();
  for (const char c : base) identifier = identifier && IdentifierCharacter(c);
  const std::string_view arguments =
      colon == std::string_view::npos ? std::string_view() : name.substr(colon + 1);
  char open = 0;
  for (const char c : arguments) {
    // Inside quotes the other kind of quote is ordinary text, so only the character that opened
    // them closes them.
    if (open == 0 && (c == '\'' || c == '"')) {
      open = c;
    } else if (c == open) {
      open = 0;
    }
  }
  // A colon must be followed by something, so "hw" passes but "hw:" does not.
  if (!identifier || (colon != std::string_view::npos && arguments.empty()) || open != 0) {
    error = "--device: \"";
    error.append(name.substr(0, 40));
    error.append(name.size() > 40 ? "...\"" : "\"");
    error.append(" is not an ALSA device name (such as default, hw:1 or plughw:CARD=USB,DEV=0)");
    return false;
  }
  return true;
}
