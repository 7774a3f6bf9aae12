/*
 * Reads the RIFF structure directly, either to stop a file before the sound library sees it or to
 * explain a refusal afterwards. WaveFileHazard looks for a chunk whose claimed size runs past the
 * end of the file and returns empty when it cannot tell. WaveFileFault narrows the reason down
 * from the kind of file, through the RIFF and WAVE marks, to the chunk order that WalkChunks
 * checks.
 */
#include "platform/sound/replay/WaveFileFault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui/EscapedText.h"

namespace {

// A recording has a handful of chunks; a file of thousands is not worth
// walking to the end to find its fault.
constexpr int MostChunks = 10000;

// True only when all count bytes were read. pread may give fewer than asked, so the loop goes on
// from where it got to; end of file and errors both give false.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// RIFF sizes are little-endian. Putting the bytes together one by one gives the same value on
// every host and needs no alignment: 10 01 00 00 in hex is 272.
std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string WalkChunks(int fd, std::uint64_t fileSize) {
  bool format = false, data = false;
  // The first chunk follows the 12 bytes that hold RIFF, the overall size and WAVE.
  std::uint64_t pos = 12;
  for (int n = 0; n < MostChunks && pos + 8 <= fileSize; ++n) {
    unsigned char header[8];
    if (!ReadAt(fd, pos, header, sizeof header)) return "it cannot be read to its end";
    const std::uint32_t size = Read32(header + 4);
    const std::uint64_t body = pos + 8;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (format) return "it has two format chunks";
      if (data) return "its sound data comes before its format chunk";
      if (size < 16) return "its format chunk is too short to describe the sound";
      // The loop condition guarantees body <= fileSize, so this unsigned subtraction cannot wrap.
      if (size > fileSize - body) return "it is cut off before its format chunk ends";
      format = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (data) return "it has two data chunks";
      if (!format) return "its sound data comes before its format chunk";
      data = true;
    }
    // A recording cut off in its sound is still a recording up to there.
    if (size > fileSize - body) break;
    // Chunks are padded to an even length and the pad byte is not counted in size: a chunk at 12
    // with 5 bytes has its body at 20 and the next header at 26.
    pos = body + size + (size & 1);
  }
  if (!format) return "it has no format chunk";
  if (!data) return "it has no data chunk";
  return "its header is damaged";
}

}  // namespace

std::string WaveFileHazard(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return {};
  const auto fileSize = static_cast<std::uint64_t>(file.st_size);
  unsigned char start[12];
  if (!ReadAt(fd, 0, start, sizeof start) || std::memcmp(start, "RIFF", 4) != 0 ||
      std::memcmp(start + 8, "WAVE", 4) != 0)
    return {};
  std::uint64_t pos = 12;
  for (int n = 0; n < MostChunks && pos + 8 <= fileSize; ++n) {
    unsigned char header[8];
    if (!ReadAt(fd, pos, header, sizeof header)) return {};
    const std::uint32_t size = Read32(header + 4);
    const std::uint64_t body = pos + 8;
    if (size > fileSize - body) {
      if (std::memcmp(header, "data", 4) == 0) return {};
      if (std::memcmp(header, "fmt ", 4) == 0) return "it is cut off before its format chunk ends";
      // A name of letters and digits as it is; any other, quoted and escaped,
      // so that every byte of it can be told.
      const std::string_view name(reinterpret_cast<const char*>(header), 4);
      // isalnum depends on the locale and may accept bytes above 0x7F; the second test sends those
      // to the escaped form.
      const bool plain = std::ranges::all_of(
          name, [](const unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; });
      const std::string id = plain ? std::string(name) : "\"" + EscapedText(name) + "\"";
      return "its " + id + " chunk claims more bytes than the file holds";
    }
    pos = body + size + (size & 1);
  }
  return {};
}

std::string WaveFileFault(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return "it cannot be examined";
  if (S_ISDIR(file.st_mode)) return "it is a directory, not a recording";
  if (S_ISREG(file.st_mode) && file.st_size == 0) return "the file is empty";
  unsigned char start[12];
  const bool whole = ReadAt(fd, 0, start, sizeof start);
  if (!whole || std::memcmp(start, "RIFF", 4) != 0 || std::memcmp(start + 8, "WAVE", 4) != 0)
    return "it is not a RIFF WAV file";
  // The walk is bounded by st_size, which gives a length in bytes only for a regular file.
  if (!S_ISREG(file.st_mode)) return "its header is damaged";
  return WalkChunks(fd, static_cast<std::uint64_t>(file.st_size));
}
