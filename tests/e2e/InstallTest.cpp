// cmake --install: both programs, the help book, a desktop entry and an icon,
// laid out so that the installed meter finds its book wherever it is put.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Install, ProgramsBookDesktopEntryAndIconInPlace) {
  TTempDirectory prefix;
  const TProgramResult install = RunCommand(
      {BRINDAVEL_CMAKE, "--install", BRINDAVEL_BUILD_DIR, "--prefix", prefix.Path()}, 300s);
  ASSERT_EQ(install.ExitCode, 0) << install.Out << install.Err;

  const fs::path root = prefix.Path();
  const fs::path book = root / "share/brindavel/BRINDAVEL.html";
  const fs::path entry = root / "share/applications/brindavel.desktop";
  const fs::path icon = root / "share/icons/hicolor/scalable/apps/brindavel.svg";
  for (const fs::path& file :
       {root / "bin/brindavel", root / "bin/brindavel-tone", book, entry, icon})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_EQ(Read(book), Read(fs::path(BRINDAVEL_SOURCE_DIR) / "help/BRINDAVEL.html"));

  const std::string desktop = Read(entry);
  EXPECT_TRUE(desktop.starts_with("[Desktop Entry]\n")) << desktop;
  // Started from the desktop, the meter keeps its calibration in the user's
  // data folder, and its window is grouped with the entry by its class.
  for (const char* key : {"\nType=Application\n", "\nName=Brindavel\n",
                          "\nExec=brindavel --data-folder\n", "\nIcon=brindavel\n",
                          "\nTerminal=false\n", "\nStartupWMClass=brindavel\n", "\nCategories="})
    EXPECT_NE(desktop.find(key), std::string::npos) << key;
  const std::string svg = Read(icon);
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));

  const TProgramResult meter = RunCommand({(root / "bin/brindavel").string(), "--version"}, 60s);
  EXPECT_EQ(meter.ExitCode, 0);
  EXPECT_EQ(meter.Out, "brindavel 1.05\n");
  const TProgramResult tone =
      RunCommand({(root / "bin/brindavel-tone").string(), "--version"}, 60s);
  EXPECT_EQ(tone.ExitCode, 0);
  EXPECT_EQ(tone.Out, "brindavel-tone 1.05\n");

  // Started from anywhere, the installed meter finds the book it came with.
  TTempDirectory elsewhere;
  TProgramLaunch launch;
  launch.Argv = {(root / "bin/brindavel").string(), "--console", "--simulate", "100nF", "--fast"};
  launch.Directory = elsewhere.Path();
  launch.Input = "help\nquit\n";
  const TProgramResult help = RunProgram(launch, 120s);
  EXPECT_EQ(help.ExitCode, 0) << help.Err;
  EXPECT_NE(help.Out.find("help book: " + book.string() + "\n"), std::string::npos) << help.Out;
}

}  // namespace
