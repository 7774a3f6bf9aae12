#pragma once
// What the calibration file asks of the file system: a bounded read that
// never blocks, a save that keeps what protects the user's file, and the
// clean-up after a save that was killed half-way.

#include <optional>
#include <string>

namespace CalibrationDisk {

// No text file of ours is longer; a longer one is read only this far.
inline constexpr std::size_t ReadLimit = 64 * 1024;

struct TRead {
  enum class TKind { rkMissing, rkRead, rkNotRegular, rkFailed };
  TKind Kind = TKind::rkMissing;
  std::string Bytes;   // at most ReadLimit of them
  bool Cut = false;    // the file goes on past ReadLimit
  std::string Reason;  // why it was not read, for rkNotRegular and rkFailed
};

// Only a regular file is read (through symlinks); a FIFO, a device or a
// socket is never opened for long enough to block.
TRead ReadBounded(const std::string& name);

// Where a save of `name` lands: a symlink is followed to its target, even one
// that does not exist yet, so the link stays and the target is updated.
std::string SaveTarget(const std::string& name);

// Replaces `target` by a file holding `content`: written beside it under a
// hidden name, then renamed over it, so a failed or killed save leaves the old
// file whole. The old file's mode is kept. A file the user cannot write, or one
// that is not a regular file, is refused. Empty on success, else why not.
std::string Replace(const std::string& target, const std::string& content);

// Removes the hidden files that a killed save of `target` left behind. A save
// running in another process holds a lock on its file, which keeps it.
void RemoveStaleTemporaries(const std::string& target);

}  // namespace CalibrationDisk
