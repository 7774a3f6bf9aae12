#include "tonegen/ExportWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/ui/FileWriter.h"

namespace {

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

// Through the program's one writer: whole or not at all, a link followed, a
// file with other links or another owner rewritten in place.
bool ReplaceFile(const std::string& fileName, std::span<const std::uint8_t> bytes,
                 std::string& error) {
  std::optional<FileWriter::TPending> pending = FileWriter::TPending::Begin(fileName, error);
  if (!pending) return Fail(error, errno);
  if (!pending->Append({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
    return Fail(error, errno);
  std::string reason;
  int code = 0;
  if (pending->Commit(FileWriter::TExisting::exReplace, reason, &code)) return true;
  if (code != 0) return Fail(error, code);
  error = reason;
  return false;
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
    // Not there yet, or a link to nothing: the file is made where it points.
    if (errno != ENOENT) return Fail(error, errno);
    return ReplaceFile(fileName, bytes, error);
  }
  if (S_ISDIR(found.st_mode)) return Fail(error, EISDIR);
  if (IsStandardOutput(fileName)) {
    // Where the shell put standard output, as it put it (appending, say).
    int code = 0;
    return WriteAll(STDOUT_FILENO, bytes, code) || Fail(error, code);
  }
  if (!S_ISREG(found.st_mode)) return WriteInPlace(fileName, bytes, error);
  // A file the user may not write stays, as opening it for writing would have
  // refused.
  if (::access(fileName.c_str(), W_OK) != 0) return Fail(error, errno);
  return ReplaceFile(fileName, bytes, error);
}
