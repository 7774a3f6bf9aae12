// A recording given with --replay: any bytes are either refused in one line
// that says what is wrong, or replayed to their end, and the reader that names
// the fault of a refused file never fails to name one.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound/replay/RecordingFile.h"
#include "platform/sound/replay/WaveFileFault.h"

namespace {

bool OneLine(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The bytes as a file without touching the disk.
class TMemoryFile {
 public:
  TMemoryFile(const std::uint8_t* data, std::size_t size)
      : Fd(::memfd_create("recording", MFD_CLOEXEC)) {
    if (Fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t wrote = ::write(Fd, data + done, size - done);
      if (wrote <= 0) std::abort();
      done += static_cast<std::size_t>(wrote);
    }
  }
  ~TMemoryFile() { ::close(Fd); }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  int Get() const { return Fd; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(Fd); }

 private:
  int Fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TMemoryFile file(data, size);
  if (!OneLine(WaveFileFault(file.Get()))) std::abort();

  std::string error;
  const auto recording = TRecordingFile::Open(file.Path(), error);
  if (!recording) {
    if (!OneLine(error) || error.rfind("--replay: ", 0) != 0) std::abort();
    return 0;
  }
  // Every frame there is comes out once, and the replay then ends.
  std::vector<std::int16_t> frames(2 * 4096);
  std::size_t delivered = 0;
  for (std::int64_t first = 0;; first += 4096) {
    const std::size_t got = recording->Render(first, frames.data(), 4096);
    delivered += got;
    if (got > 4096 || delivered > size / 4) std::abort();
    if (got < 4096) break;
  }
  if (recording->FramesLeft() != 0) std::abort();
  return 0;
}
