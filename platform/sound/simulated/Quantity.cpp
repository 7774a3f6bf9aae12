#include "platform/sound/simulated/Quantity.h"

#include "platform/ui/EscapedText.h"

std::size_t CharacterNumber(std::string_view text, std::size_t pos) {
  std::size_t characters = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
    // continuation bytes of a UTF-8 sequence do not start a character
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
  }
  if (pos > text.size()) characters += pos - text.size();
  return characters;
}

std::string Printable(std::string_view text) { return EchoedText(text); }
