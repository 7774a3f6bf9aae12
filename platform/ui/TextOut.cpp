/*
 * Writes text to a stream and flushes it, while handing a copy to each live TSaidText on that
 * stream. The keepers form a chain through Outer, so nested ones all receive it.
 */
#include "platform/ui/TextOut.h"

namespace {

// The innermost keeper; the messages are said on the loop's thread only.
TSaidText* Keeper = nullptr;

}  // namespace

void KeepSaid(std::FILE* stream, std::string_view text) {
  for (TSaidText* k = Keeper; k; k = k->Outer)
    if (k->Stream == stream) k->Kept.append(text);
}

TSaidText::TSaidText(std::FILE* stream) : Stream(stream), Outer(Keeper) { Keeper = this; }

// Right only when keepers are destroyed in reverse order of creation, as locals are.
TSaidText::~TSaidText() { Keeper = Outer; }

bool Say(std::FILE* stream, std::string_view text) {
  KeepSaid(stream, text);
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

bool SayLine(std::FILE* stream, std::string_view text) {
  KeepSaid(stream, text);
  KeepSaid(stream, "\n");
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
                       std::fputc('\n', stream) != EOF;
  return std::fflush(stream) == 0 && written;
}
