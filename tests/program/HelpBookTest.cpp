// Where the help book is found: the current directory, beside the program,
// an installation beside the program, the installed data directory.

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "program/HelpBook.h"

namespace {

using namespace wintest;

// Builds a small installation tree under the directory WindowTest::SetUp leaves current, then
// moves into its "cwd", so that "." is a place of its own, apart from Root.
class HelpBook : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    Root = fs::current_path();
    for (const char* dir : {"prefix/bin", "prefix/share/brindavel", "data", "cwd"})
      fs::create_directories(Root / dir);
    Places = HelpBookPlaces(Root / "prefix/bin", Root / "data");
    fs::current_path(Root / "cwd");
  }
  void TearDown() override {
    // Goes back to Root first, so the base class finds the current directory it had set up.
    fs::current_path(Root);
    WindowTest::TearDown();
  }
  void Put(const fs::path& dir) { WriteFile((Root / dir / "BOOK.html").string(), "<html>"); }
  std::string Found() { return FindHelpBook("BOOK.html", Places); }

  fs::path Root;
  std::vector<fs::path> Places;
};

// The share directory is derived from the program's "bin" beside it. Empty paths add no place,
// leaving only the current directory.
TEST_F(HelpBook, ThePlacesInOrder) {
  EXPECT_EQ(Places, (std::vector<fs::path>{".", Root / "prefix/bin",
                                           Root / "prefix/share/brindavel", Root / "data"}));
  EXPECT_EQ(HelpBookPlaces({}, {}), std::vector<fs::path>{"."});
}

// The books are added from the last place to the first, so each new one must win over all those
// already there.
TEST_F(HelpBook, TheFirstPlaceThatHoldsItWinsAsAFullPath) {
  EXPECT_EQ(Found(), "");
  Put("data");
  EXPECT_EQ(Found(), (Root / "data/BOOK.html").string());
  Put("prefix/share/brindavel");
  EXPECT_EQ(Found(), (Root / "prefix/share/brindavel/BOOK.html").string());
  Put("prefix/bin");
  EXPECT_EQ(Found(), (Root / "prefix/bin/BOOK.html").string());
  Put("cwd");
  EXPECT_EQ(Found(), (Root / "cwd/BOOK.html").string());
}

// The directory stands in the first place, yet the search must go on to "data".
TEST_F(HelpBook, ADirectoryOfThatNameIsNoBook) {
  fs::create_directory(Root / "cwd/BOOK.html");
  Put("data");
  EXPECT_EQ(Found(), (Root / "data/BOOK.html").string());
}

// Such a name is found even with no places given. A relative one counts from "cwd" and comes back
// as a full path without the "..".
TEST_F(HelpBook, ANameWithADirectoryIsTakenAsItIs) {
  Put("data");
  EXPECT_EQ(FindHelpBook((Root / "data/BOOK.html").string(), {}),
            (Root / "data/BOOK.html").string());
  EXPECT_EQ(FindHelpBook("../data/BOOK.html", Places), (Root / "data/BOOK.html").string());
  EXPECT_EQ(FindHelpBook("sub/BOOK.html", Places), "");
  EXPECT_EQ(FindHelpBook("", Places), "");
}

TEST_F(HelpBook, TheProgramDirectoryHoldsThisTest) {
  const fs::path dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(fs::is_directory(dir));
}

}  // namespace
