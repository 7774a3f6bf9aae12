/*
 * Opens a recording in stages and then hands out its frames in sequence. Open turns away
 * directories and files that WaveFileHazard objects to before libsndfile parses a duplicate of the
 * descriptor, and keeps the original to name the fault if the library refuses. A file that parses
 * must still match the input's rate, channel count and sample type exactly. Render reads on from
 * the library's own position and updates the count of frames left.
 */
#include "platform/sound/replay/RecordingFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/sound/replay/WaveFileFault.h"
#include "platform/ui/EscapedText.h"

namespace {

std::string Encoding(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return "8-bit PCM";
    case SF_FORMAT_PCM_16:
      return "16-bit PCM";
    case SF_FORMAT_PCM_24:
      return "24-bit PCM";
    case SF_FORMAT_PCM_32:
      return "32-bit PCM";
    case SF_FORMAT_FLOAT:
      return "32-bit floating point";
    case SF_FORMAT_DOUBLE:
      return "64-bit floating point";
    case SF_FORMAT_ULAW:
      return "u-law";
    case SF_FORMAT_ALAW:
      return "A-law";
    default:
      return "compressed";
  }
}

}  // namespace

std::unique_ptr<TRecordingFile> TRecordingFile::Open(const std::string& path, std::string& error) {
  const std::string named = "--replay: cannot read \"" + EchoedText(path, PathEchoLimit) + "\": ";
  // Opened here, so that a missing file or a directory is told in words. A
  // FIFO would hold the open until a writer came; without waiting, one that
  // has no writer reads as empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    // With the flag left on, a read from a pipe that is empty for the moment would fail with
    // EAGAIN instead of waiting for its writer.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (fd < 0) {
    std::string reason = std::strerror(errno);
    if (!reason.empty())
      reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    error = named + reason;
    return nullptr;
  }
  struct stat found {};
  if (::fstat(fd, &found) == 0 && S_ISDIR(found.st_mode)) {
    error = named + WaveFileFault(fd);
    ::close(fd);
    return nullptr;
  }
  // Has to come before sf_open_fd, which would otherwise parse the very chunk this check turns
  // away.
  if (const std::string hazard = WaveFileHazard(fd); !hazard.empty()) {
    error = named + hazard;
    ::close(fd);
    return nullptr;
  }
  // The library closes what it was given, also when it refuses the file; the
  // fault is then found on our own descriptor.
  SF_INFO info{};
  // A duplicate shares its file offset with fd. The check above reads with pread, which does not
  // move that offset, so the library still starts at the first byte.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  SNDFILE* file = own < 0 ? nullptr : sf_open_fd(own, SFM_READ, &info, SF_TRUE);
  if (file == nullptr) {
    error = named + WaveFileFault(fd);
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  const bool fits = info.samplerate == static_cast<int>(InputRate) && info.channels == 2 &&
                    (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  if (!fits) {
    error = "--replay: \"" + EchoedText(path, PathEchoLimit) + "\" is " +
            std::to_string(info.samplerate) + " Hz, " + std::to_string(info.channels) +
            (info.channels == 1 ? " channel, " : " channels, ") + Encoding(info.format) +
            "; needed is " + std::to_string(InputRate) + " Hz, 2 channels, 16-bit PCM";
    sf_close(file);
    return nullptr;
  }
  return std::make_unique<TRecordingFile>(TKey{}, file, info.frames);
}

TRecordingFile::~TRecordingFile() { sf_close(static_cast<SNDFILE*>(File)); }

std::size_t TRecordingFile::Render(std::int64_t, std::int16_t* frames, std::size_t count) {
  const sf_count_t got =
      sf_readf_short(static_cast<SNDFILE*>(File), frames, static_cast<sf_count_t>(count));
  const std::int64_t read = got > 0 ? got : 0;
  // A short read ends the count at once, whatever length the header gave: with 1000 left and 300
  // of 512 frames read, Left becomes 0, not 700. The lower bound keeps Left from going negative
  // when more frames arrive than were announced.
  Left = read < static_cast<std::int64_t>(count) ? 0 : std::max<std::int64_t>(Left - read, 0);
  return static_cast<std::size_t>(read);
}
