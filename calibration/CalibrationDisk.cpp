#include "calibration/CalibrationDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace CalibrationDisk {

namespace {

// Links followed before a chain counts as a loop, as the system itself does.
constexpr int MostLinks = 40;
constexpr std::size_t TemporarySuffix = 6;  // the XXXXXX of mkstemp
constexpr int SaveAttempts = 3;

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

std::string Folder(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string Base(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string TemporaryPrefix(const std::string& target) { return "." + Base(target) + "."; }

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + TemporarySuffix || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteAll(int fd, const std::string& content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TRead ReadBounded(const std::string& name) {
  TRead result;
  struct stat info {};
  // Looked at before it is opened: opening a device or a FIFO can block or
  // have effects of its own.
  if (stat(name.c_str(), &info) != 0) {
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
  bytes.resize(ReadLimit + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd.Get(), bytes.data() + got, bytes.size() - got);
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

std::string SaveTarget(const std::string& name) {
  std::string path = name;
  for (int links = 0; links < MostLinks; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : Folder(path) + "/" + target;
  }
  return path;
}

std::string Replace(const std::string& target, const std::string& content) {
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return ErrorText(errno);
  if (exists) {
    if (!S_ISREG(old.st_mode)) return "it is " + KindOf(old.st_mode);
    // Root may write anything; a file that nobody may write was still made
    // read-only on purpose, so it is kept for root too.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (old.st_mode & 0222) == 0)
      return "it is read-only";
  }
  const mode_t mode = exists ? (old.st_mode & 07777) : NewFileMode();

  std::string failure;
  for (int attempt = 0; attempt < SaveAttempts; ++attempt) {
    std::string temporary = Folder(target) + "/" + TemporaryPrefix(target) + "XXXXXX";
    TFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) return "cannot create a file beside it: " + ErrorText(errno);
    // The lock tells a clean-up at another start that this file is in use.
    bool ok = flock(fd.Get(), LOCK_EX) == 0;
    // A clean-up that took the file before the lock leaves this name free.
    struct stat made {
    }, named{};
    ok = ok && fstat(fd.Get(), &made) == 0 && lstat(temporary.c_str(), &named) == 0 &&
         SameFile(made, named);
    if (!ok) {
      failure = "its new copy was taken away while it was written";
      continue;
    }
    ok = fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), content) && fsync(fd.Get()) == 0;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
      failure = ErrorText(errno);
      unlink(temporary.c_str());
      return failure;
    }
    if (!ok) {
      failure = ErrorText(errno);
      unlink(temporary.c_str());
      return failure;
    }
    fd.Close();
    return {};
  }
  return failure;
}

void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = Folder(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    struct stat named {
    }, opened{};
    if (fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(named.st_mode) || named.st_uid != geteuid()) continue;
    TFd fd(openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 || flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (fstat(fd.Get(), &opened) == 0 && SameFile(named, opened)) unlinkat(dirFd, entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace CalibrationDisk
