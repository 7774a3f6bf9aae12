/*
 * Checks that writing a file replaces its whole content or leaves the old file as it was, with a
 * reason in the error text. Each test works on real files in its own temporary directory, then
 * reads them back and lists the directory to find leftovers. Besides plain files, the tests cover
 * symbolic and hard links, ownership and mode, refused targets, and a pending write that is
 * dropped before it is committed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/FileWriter.h"

namespace {

namespace fs = std::filesystem;
using FileWriter::TExisting;

class FileWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time apart; the removal below
    // clears what an aborted run with the same id may have left.
    Dir =
        fs::temp_directory_path() / ("brindavel-file-writer-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
  // with expected content instead of throwing.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Dir;
};

TEST_F(FileWriterTest, ANewNameOrAnOldFileGetsTheWholeContentAndNoTemporaryStays) {
  // A row with Written false needs a Before text, because that text is then the expected content.
  struct TCase {
    const char* Name;
    const char* Before;  // nullptr: no file
    TExisting Existing;
    bool Written;
    const char* Reason;  // when not written
  };
  const TCase cases[] = {
      {"a new name", nullptr, TExisting::exReplace, true, ""},
      {"an old file asked for", "old", TExisting::exReplace, true, ""},
      {"a new name that may not replace", nullptr, TExisting::exKeep, true, ""},
      {"an old file that must stay", "old", TExisting::exKeep, false, "a file of that name exists"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = Dir / "out.csv";
    // All rows share one file name, so the result of the row before has to go first; removing a
    // missing file is no error.
    fs::remove(file);
    if (c.Before) Write(file, c.Before);
    std::string error;
    EXPECT_EQ(FileWriter::WriteWhole(file.string(), "new", error, c.Existing), c.Written);
    EXPECT_EQ(Read(file), c.Written ? "new" : c.Before);
    if (!c.Written) {
      EXPECT_EQ(error, "cannot write " + file.string() + ": " + c.Reason);
    }
    // Runs for the refused row too, so a refusal must not leave a temporary either.
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.csv"}) << "no temporary left";
  }
}

TEST_F(FileWriterTest, ALinkStaysALinkAndAHardLinkSeesTheNewContent) {
  // A link to a file that is not there yet: the file is made where it points.
  fs::create_directory(Dir / "real");
  // The relative target is resolved from the link's own directory, not from the working directory.
  fs::create_symlink("real/target.csv", Dir / "link.csv");
  std::string error;
  ASSERT_TRUE(FileWriter::WriteWhole((Dir / "link.csv").string(), "one", error)) << error;
  EXPECT_TRUE(fs::is_symlink(Dir / "link.csv"));
  EXPECT_EQ(Read(Dir / "real" / "target.csv"), "one");
  // Now the target exists, so this takes the replacing path; renaming a new file over the link's
  // name would turn the link into a regular file.
  ASSERT_TRUE(FileWriter::WriteWhole((Dir / "link.csv").string(), "two", error)) << error;
  EXPECT_TRUE(fs::is_symlink(Dir / "link.csv"));
  EXPECT_EQ(Read(Dir / "real" / "target.csv"), "two");

  // Two names of one file: both see what was written, and it stays one file.
  Write(Dir / "a.csv", "old content, longer than the new");
  fs::create_hard_link(Dir / "a.csv", Dir / "b.csv");
  // The new text is shorter on purpose: overwriting without truncating would leave the old tail.
  // Renaming a new file over a.csv would leave b.csv with the old content and a link count of 1.
  ASSERT_TRUE(FileWriter::WriteWhole((Dir / "a.csv").string(), "short", error)) << error;
  EXPECT_EQ(Read(Dir / "a.csv"), "short");
  EXPECT_EQ(Read(Dir / "b.csv"), "short");
  EXPECT_EQ(fs::hard_link_count(Dir / "a.csv"), 2u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.csv", "b.csv", "link.csv", "real"}));
}

TEST_F(FileWriterTest, TheOwnerAndModeOfAReplacedFileStay) {
  const fs::path file = Dir / "shared.csv";
  Write(file, "old");
  // Set explicitly, since the mode of a newly created file depends on the umask.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // Root may give the file away; another user's file must stay theirs.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), 4321, 4321), 0);
  }
  std::string error;
  ASSERT_TRUE(FileWriter::WriteWhole(file.string(), "new", error)) << error;
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 4321u);
  }
  EXPECT_EQ(Read(file), "new");
}

TEST_F(FileWriterTest, WhatIsNotARegularFileOrMayNotBeWrittenIsKept) {
  const fs::path file = Dir / "kept.csv";
  Write(file, "kept");
  // Root gets no exception here although the system would let root write, so the refusal has to
  // come from the mode bits.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  std::string error;
  EXPECT_FALSE(FileWriter::WriteWhole(file.string(), "new", error));
  EXPECT_EQ(error, "cannot write " + file.string() + ": it is read-only");
  // Gives the bare reason, without the "cannot write" prefix and path that WriteWhole puts before
  // it; an empty string means nothing stands in the way.
  EXPECT_EQ(FileWriter::CannotWrite(file.string()), "it is read-only");
  EXPECT_EQ(Read(file), "kept");

  fs::create_directory(Dir / "folder");
  EXPECT_FALSE(FileWriter::WriteWhole((Dir / "folder").string(), "new", error));
  EXPECT_EQ(error, "cannot write " + (Dir / "folder").string() + ": it is a directory");
  EXPECT_EQ(FileWriter::CannotWrite((Dir / "no such" / "x.csv").string()),
            "its folder " + (Dir / "no such").string() + ": No such file or directory");
  EXPECT_EQ(FileWriter::CannotWrite((Dir / "new.csv").string()), "");
}

// A writer that draws by name (the plotting library): dropped before it is
// committed, the temporary goes and the target is untouched.
TEST_F(FileWriterTest, AnUncommittedWriteLeavesNothing) {
  const fs::path file = Dir / "plot.png";
  Write(file, "old");
  std::string error;
  {
    // The inner block ends the pending write's life without a commit, which is what has to remove
    // the temporary.
    auto pending = FileWriter::TPending::Begin(file.string(), error);
    ASSERT_TRUE(pending) << error;
    Write(pending->Temporary(), "half a pic");
    // The target and the temporary lie side by side in the same directory while the write is
    // pending.
    EXPECT_EQ(Entries().size(), 2u);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"plot.png"});
  EXPECT_EQ(Read(file), "old");
}

}  // namespace
