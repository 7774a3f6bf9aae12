#include "tonegen/ExportWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Reason(int code) {
  if (code == ENXIO) return "nothing reads from the pipe";
  if (code == EPIPE) return "the reader of the pipe went away";
  std::string text = std::strerror(code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

bool Fail(std::string& error, int code) {
  error = Reason(code);
  return false;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, int& code) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      code = written < 0 ? errno : ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Owns a descriptor; closing is checked by whoever needs to know.
class TFd {
 public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  bool Close(int& code) {
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) == 0) return true;
    code = errno;
    return false;
  }

 private:
  int Fd;
};

bool WriteInPlace(const std::string& fileName, std::span<const std::uint8_t> bytes,
                  std::string& error) {
  // Without a reader, a pipe opened this way fails at once instead of taking
  // the bytes into its buffer and dropping them when we close.
  TFd fd(::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) return Fail(error, errno);
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return Fail(error, errno);
  int code = 0;
  if (!WriteAll(fd.Get(), bytes, code) || !fd.Close(code)) return Fail(error, code);
  return true;
}

// A hidden name beside target that no one else uses; the descriptor is open
// for writing, created with the permissions a new file gets.
int CreateBeside(const fs::path& target, fs::path& temporary) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary =
        target.parent_path() / ("." + target.filename().string() + ".export-" +
                                std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool ReplaceFile(const fs::path& target, const struct stat* old,
                 std::span<const std::uint8_t> bytes, std::string& error) {
  // A file the user may not write stays, as opening it for writing would have
  // refused.
  if (old && ::access(target.c_str(), W_OK) != 0) return Fail(error, errno);
  fs::path temporary;
  TFd fd(CreateBeside(target, temporary));
  if (fd.Get() < 0) return Fail(error, errno);
  int code = 0;
  bool stored = WriteAll(fd.Get(), bytes, code);
  if (stored && old && ::fchmod(fd.Get(), old->st_mode & 07777) != 0) {
    code = errno;
    stored = false;
  }
  // The old file is only given up for one that is on the disk.
  if (stored && ::fsync(fd.Get()) != 0) {
    code = errno;
    stored = false;
  }
  if (!fd.Close(code)) stored = false;
  if (stored && ::rename(temporary.c_str(), target.c_str()) != 0) {
    code = errno;
    stored = false;
  }
  if (!stored) {
    ::unlink(temporary.c_str());
    return Fail(error, code);
  }
  return true;
}

}  // namespace

bool IsStandardOutput(const std::string& fileName) {
  struct stat named {
  }, output{};
  return ::stat(fileName.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

bool WriteExport(const std::string& fileName, std::span<const std::uint8_t> bytes,
                 std::string& error) {
  if (fileName.empty()) return Fail(error, ENOENT);
  struct stat found {};
  if (::stat(fileName.c_str(), &found) != 0) {
    // Not there yet (or a link to nothing): a new file of that name.
    if (errno != ENOENT) return Fail(error, errno);
    return ReplaceFile(fileName, nullptr, bytes, error);
  }
  if (S_ISDIR(found.st_mode)) return Fail(error, EISDIR);
  if (IsStandardOutput(fileName)) {
    // Where the shell put standard output, as it put it (appending, say).
    int code = 0;
    return WriteAll(STDOUT_FILENO, bytes, code) || Fail(error, code);
  }
  if (!S_ISREG(found.st_mode)) return WriteInPlace(fileName, bytes, error);
  std::error_code failure;
  const fs::path target = fs::canonical(fileName, failure);
  if (failure) return Fail(error, failure.value());
  return ReplaceFile(target, &found, bytes, error);
}
