#pragma once
// Every file the program makes goes through here, so that a full disk, a
// killed run or a second run in the same folder never leaves a file cut short
// or one the user had replaced without a word:
//
// - the content is written whole under a hidden name beside the file, synced
//   and closed with every error checked, and only then renamed over it;
// - a symbolic link is followed to the file it names (also one that does not
//   exist yet), so the link stays and its target is written;
// - a file with other hard links, or one owned by another user that the
//   writer cannot give back to its owner, is rewritten in place instead, after
//   the space for the new content is taken, so every link sees it and nobody
//   loses the file to the writer;
// - a file that nobody may write was made read-only on purpose and is kept,
//   for root too.
//
//   std::string error;
//   if (!FileWriter::WriteWhole("run.csv", text, error)) ... error names the file

#include <optional>
#include <string>
#include <string_view>

namespace FileWriter {

enum class TExisting {
  exReplace,  // the file named was asked for: an old one is replaced
  exKeep,     // an old file of that name stays; the write fails with EEXIST
};

// A file being written under its temporary name, for a writer that wants a
// name of its own to write to (the plotting library). Dropped uncommitted,
// the temporary goes and the target is as it was.
class TPending {
 public:
  // Nothing, with `error` naming the file, when no file can be made beside it.
  static std::optional<TPending> Begin(const std::string& name, std::string& error);
  TPending(TPending&& other) noexcept;
  TPending& operator=(TPending&&) = delete;
  TPending(const TPending&) = delete;
  ~TPending();

  // Where the content goes until Commit.
  const std::string& Temporary() const { return TemporaryName; }
  // The file the content lands in: the name, or the end of its symlinks.
  const std::string& Target() const { return TargetName; }
  int Descriptor() const { return Fd; }

  // Appends to the temporary; false with errno set when not all was stored.
  bool Append(std::string_view bytes);
  // Syncs and closes the temporary, then puts it at the target. False, with
  // `reason` in a few words ("it is read-only", the system's words), when
  // anything failed; the target is then as it was. `code` gets the errno of
  // the failure where there is one (EEXIST for a file that was kept).
  bool Commit(TExisting existing, std::string& reason, int* code = nullptr);

 private:
  TPending(std::string name, std::string target, std::string temporary, int fd);
  bool Place(TExisting existing, std::string& reason, int& code);
  std::string Name, TargetName, TemporaryName;
  int Fd = -1;
};

// The whole of `content` as the file `name`; false with `error` one line that
// names the file.
bool WriteWhole(const std::string& name, std::string_view content, std::string& error,
                TExisting existing = TExisting::exReplace);

// Empty when a write of `name` could go ahead now (its folder takes a new
// file; an old file of that name may be replaced), else why not, in a few
// words. Nothing is made.
std::string CannotWrite(const std::string& name);

// Where a write of `name` lands: a symlink is followed to its target, even one
// that does not exist yet.
std::string FinalTarget(const std::string& name);

// The hidden names a killed write of `target` left behind are removed; a
// write running in another process holds a lock on its file, which keeps it.
void RemoveStaleTemporaries(const std::string& target);

// The system's words for an error.
std::string ErrorText(int code);

}  // namespace FileWriter
