/*
 * Replaces a file by filling a temporary beside it and moving that to the target once its bytes
 * are synced. WriteWhole runs Begin, Append and Commit in that order; another caller may hold the
 * TPending itself and fill the temporary by name or descriptor. Commit lets Place choose between a
 * link, a rename and a rewrite in place, then closes and cleans up whatever the outcome. The flock
 * taken in Begin lasts until the descriptor closes and tells RemoveStaleTemporaries to leave the
 * file alone.
 */
#include "platform/ui/FileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace FileWriter {

namespace {

// Links followed before a chain counts as a loop, as the system itself does.
constexpr int MostLinks = 40;
constexpr std::size_t TemporarySuffix = 6;  // the XXXXXX of mkstemp
constexpr int CreateAttempts = 3;

// A bare "run.csv" has an empty parent path, so "." stands in for it; callers can then append "/"
// without ending up at the root.
std::string Folder(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string Base(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// For out/run.csv this is ".run.csv.", and Begin adds six characters that mkostemp fills in.
// RemoveStaleTemporaries searches by the same prefix, so both must keep using this function.
std::string TemporaryPrefix(const std::string& target) { return "." + Base(target) + "."; }

// The exact length keeps files of similar names apart: with the prefix ".run.csv." only names of 9
// + 6 = 15 characters match, so ".run.csv.old.aB3xZ9", a temporary of run.csv.old, is passed over.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + TemporarySuffix || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Inode numbers are unique only within one device, so both fields are compared.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The mask can only be read by setting it, hence the second call to put it back. mkostemp creates
// files with mode 0600, so a new file needs this wider mode: a mask of 022 gives 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A negative `at` writes at the descriptor's own position, otherwise the offset moves along with
// the data. A short write goes on with the rest.
bool WriteAll(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = at < 0 ? write(fd, data, size) : pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write of zero bytes sets no errno, and trying again could loop forever.
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    if (at >= 0) at += n;
  }
  return true;
}

// The new content over the old in the file itself: its links, owner and mode
// stay. The space is taken first, so a full disk leaves the old content.
bool RewriteInPlace(const std::string& target, int from, off_t size, int& code) {
  // There is no O_TRUNC, because the old content must last until the space is reserved. O_NONBLOCK
  // keeps the open from waiting if the name has become a FIFO since Place looked at it.
  const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    code = errno;
    return false;
  }
  bool ok = true;
  // Filesystems without the call are written as they are.
  if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    ok = false;
  std::vector<char> block(64 * 1024);
  for (off_t at = 0; ok && at < size;) {
    // Reading by offset matters: after Append the descriptor's own position is at the end of the
    // content.
    const ssize_t n = pread(from, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The temporary ended before the size measured in Place; end of file sets no errno, so one
      // is supplied.
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    ok = WriteAll(fd, block.data(), static_cast<std::size_t>(n), at);
    at += n;
  }
  // Cuts off the tail of a longer old file: 4 new bytes over 10 old ones would otherwise leave 6
  // stale bytes behind.
  ok = ok && ftruncate(fd, size) == 0 && fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  if (!ok) code = errno;
  if (close(fd) != 0 && ok) {
    code = errno;
    ok = false;
  }
  return ok;
}

}  // namespace

std::string ErrorText(int code) { return std::strerror(code); }

// Follows the chain one link at a time and stops at the first name that is not a link or does not
// exist. When the limit is reached, the name arrived at is returned although it may still be a
// link.
std::string FinalTarget(const std::string& name) {
  std::string path = name;
  for (int links = 0; links < MostLinks; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // The extra byte exposes a link that grew after lstat: readlink then fills the whole buffer
    // and the possibly cut target is not used. A reported size of 0 gets room for 255 bytes.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    if (target.starts_with('/')) {
      path = target;
    } else {
      // A relative target counts from the link's own folder: out/last.csv pointing to run.csv
      // gives out/run.csv.
      path = Folder(path);
      path += '/';
      path += target;
    }
  }
  return path;
}

std::string CannotWrite(const std::string& name) {
  const std::string target = FinalTarget(name);
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return "it is " + KindOf(old.st_mode);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (old.st_mode & 0222) == 0)
      return "it is read-only";
  } else if (errno != ENOENT) {
    return ErrorText(errno);
  }
  // The temporary is created in this folder, so its permissions matter even when the old file
  // itself is writable.
  const std::string folder = Folder(target);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "its folder " + folder + ": " + ErrorText(errno);
  return {};
}

TPending::TPending(std::string name, std::string target, std::string temporary, int fd)
    : Name(std::move(name)),
      TargetName(std::move(target)),
      TemporaryName(std::move(temporary)),
      Fd(fd) {}

TPending::TPending(TPending&& other) noexcept
    : Name(std::move(other.Name)),
      TargetName(std::move(other.TargetName)),
      TemporaryName(std::move(other.TemporaryName)),
      Fd(std::exchange(other.Fd, -1)) {
  // A moved-from string may still hold its text, and the destructor of `other` would then delete
  // the file that now belongs to this object.
  other.TemporaryName.clear();
}

TPending::~TPending() {
  if (Fd >= 0) close(Fd);
  if (!TemporaryName.empty()) unlink(TemporaryName.c_str());
}

std::optional<TPending> TPending::Begin(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "cannot write a file without a name";
    return std::nullopt;
  }
  const std::string target = FinalTarget(name);
  struct stat old {};
  if (stat(target.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
    error = "cannot write " + name + ": it is a directory";
    return std::nullopt;
  }
  for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
    std::string temporary = Folder(target) + "/" + TemporaryPrefix(target) + "XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      error = "cannot write " + name + ": cannot create a file beside it: " + ErrorText(errno);
      return std::nullopt;
    }
    // From here the object owns the descriptor and the name, so leaving the loop body in any way
    // releases them.
    TPending pending(name, target, temporary, fd);
    // The lock tells a clean-up at another start that this file is in use;
    // one that took the file before the lock leaves this name free.
    struct stat made {
    }, named{};
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &made) == 0 && lstat(temporary.c_str(), &named) == 0 &&
        SameFile(made, named))
      return pending;
    // Another writer may have the name by now, so the destructor may close the descriptor but must
    // not unlink the name.
    pending.TemporaryName.clear();
  }
  error = "cannot write " + name + ": its new copy was taken away while it was written";
  return std::nullopt;
}

bool TPending::Append(std::string_view bytes) {
  return WriteAll(Fd, bytes.data(), bytes.size(), -1);
}

// Usable once: success or failure, the descriptor and the temporary are gone afterwards. `reason`
// should come in empty, since the system's words are filled in only when Place left none.
bool TPending::Commit(TExisting existing, std::string& reason, int* code) {
  int failure = 0;
  const bool ok = Place(existing, reason, failure);
  if (code) *code = failure;
  if (!ok && reason.empty()) reason = ErrorText(failure);
  if (Fd >= 0) close(Fd);
  Fd = -1;
  // After a successful exKeep the temporary is a second link to the finished file and goes here;
  // after a rename Place has already cleared the name.
  if (!TemporaryName.empty()) unlink(TemporaryName.c_str());
  TemporaryName.clear();
  return ok;
}

bool TPending::Place(TExisting existing, std::string& reason, int& code) {
  struct stat made {};
  // Whatever wrote the temporary (this process or a library by its name),
  // the bytes must be on the disk before the old file is given up.
  if (fsync(Fd) != 0 || fstat(Fd, &made) != 0) {
    code = errno;
    return false;
  }
  if (existing == TExisting::exKeep) {
    if (fchmod(Fd, NewFileMode()) != 0) {
      code = errno;
      return false;
    }
    // Only a name nobody has taken: the link fails where one exists.
    if (link(TemporaryName.c_str(), TargetName.c_str()) != 0) {
      code = errno;
      if (code == EEXIST) reason = "a file of that name exists";
      return false;
    }
    return true;
  }
  struct stat old {};
  if (stat(TargetName.c_str(), &old) != 0) {
    if (errno != ENOENT) {
      code = errno;
      return false;
    }
    // The mode is set through the descriptor first, so the file never appears under its final name
    // with the temporary's mode.
    if (fchmod(Fd, NewFileMode()) != 0 || std::rename(TemporaryName.c_str(), TargetName.c_str())) {
      code = errno;
      return false;
    }
    TemporaryName.clear();
    return true;
  }
  // A rename would put a regular file in the place of a FIFO or device. No errno applies here, so
  // `code` stays 0.
  if (!S_ISREG(old.st_mode)) {
    reason = "it is " + KindOf(old.st_mode);
    return false;
  }
  // Root may write anything; a file that nobody may write was still made
  // read-only on purpose, so it is kept for root too.
  if (faccessat(AT_FDCWD, TargetName.c_str(), W_OK, AT_EACCESS) != 0 || (old.st_mode & 0222) == 0) {
    reason = "it is read-only";
    return false;
  }
  const bool sameOwner = old.st_uid == made.st_uid && old.st_gid == made.st_gid;
  // Must come before the fchmod below, because a change of owner can clear the set-user-ID and
  // set-group-ID bits.
  const bool owned = sameOwner || fchown(Fd, old.st_uid, old.st_gid) == 0;
  if (old.st_nlink > 1 || !owned) return RewriteInPlace(TargetName, Fd, made.st_size, code);
  if (fchmod(Fd, old.st_mode & 07777) != 0 ||
      std::rename(TemporaryName.c_str(), TargetName.c_str()) != 0) {
    code = errno;
    return false;
  }
  TemporaryName.clear();
  return true;
}

bool WriteWhole(const std::string& name, std::string_view content, std::string& error,
                TExisting existing) {
  std::optional<TPending> pending = TPending::Begin(name, error);
  if (!pending) return false;
  std::string reason;
  if (!pending->Append(content)) {
    error = "cannot write " + name + ": " + ErrorText(errno);
    // Dropping `pending` removes the partial temporary; the target has not been touched.
    return false;
  }
  if (pending->Commit(existing, reason)) return true;
  error = "cannot write " + name + ": " + reason;
  return false;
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
    // The entry itself is examined, not what a link points to, and only regular files of the
    // effective user go further.
    if (fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(named.st_mode) || named.st_uid != geteuid()) continue;
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A running writer holds the lock, so LOCK_NB fails at once and its file stays. The comparison
    // makes sure that the file locked is the one examined. A writer that had not locked yet
    // notices the loss in Begin and tries another name.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && SameFile(named, opened))
      unlinkat(dirFd, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

}  // namespace FileWriter
