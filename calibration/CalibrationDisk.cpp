/*
 * Reads a small file whole or up to a limit, and replaces one through a pending copy. ReadBounded
 * checks the file's type before and after opening it and reports every outcome in a TRead instead
 * of throwing. Replace goes through FileWriter in the order begin, append, commit, and turns
 * whichever step fails into words for the caller.
 */
#include "calibration/CalibrationDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/ui/FileWriter.h"

namespace CalibrationDisk {

namespace {

class TFd {
 public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  // Closes now; false when the close reports an error (a late write error).
  bool Close() {
    // Fd is cleared before the close, so the destructor never closes the same number again, even
    // when this close reports an error.
    const int fd = Fd;
    Fd = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int Fd;
};

std::string ErrorText(int error) { return std::strerror(error); }

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

TRead ReadBounded(const std::string& name) {
  TRead result;
  struct stat info {};
  // Looked at before it is opened: opening a device or a FIFO can block or
  // have effects of its own.
  if (stat(name.c_str(), &info) != 0) {
    // No file is an ordinary outcome: the result keeps its default kind, rkMissing, and no reason.
    if (errno == ENOENT) return result;
    result.Kind = TRead::TKind::rkFailed;
    result.Reason = ErrorText(errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.Kind = TRead::TKind::rkNotRegular;
    result.Reason = KindOf(info.st_mode);
    return result;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO put there after the check, and O_NOCTTY keeps
  // a terminal from becoming the controlling one.
  TFd fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // It may have been swapped for something else since.
  if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0) {
    result.Kind = errno == ENOENT ? TRead::TKind::rkMissing : TRead::TKind::rkFailed;
    result.Reason = ErrorText(errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.Kind = TRead::TKind::rkNotRegular;
    result.Reason = KindOf(info.st_mode);
    return result;
  }
  std::string& bytes = result.Bytes;
  // One byte beyond the limit tells a file of exactly 65536 bytes, which is complete, from a
  // longer one: only the latter fills all 65537 and sets Cut.
  bytes.resize(ReadLimit + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd.Get(), bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is repeated. Short reads add up in `got` until the end of the
    // file or a full buffer.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.Kind = TRead::TKind::rkFailed;
      result.Reason = ErrorText(errno);
      bytes.clear();
      return result;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  result.Cut = got > ReadLimit;
  bytes.resize(std::min(got, ReadLimit));
  result.Kind = TRead::TKind::rkRead;
  return result;
}

std::string SaveTarget(const std::string& name) { return FileWriter::FinalTarget(name); }

std::string Replace(const std::string& target, const std::string& content) {
  std::string error;
  std::optional<FileWriter::TPending> pending = FileWriter::TPending::Begin(target, error);
  // Its words without the file's name, which the caller puts first.
  if (!pending)
    return error.substr(std::min(error.size(), ("cannot write " + target + ": ").size()));
  // errno is read at once, before another call can change it.
  if (!pending->Append(content)) return ErrorText(errno);
  std::string reason;
  return pending->Commit(FileWriter::TExisting::exReplace, reason) ? std::string() : reason;
}

void RemoveStaleTemporaries(const std::string& target) {
  FileWriter::RemoveStaleTemporaries(target);
}

}  // namespace CalibrationDisk
