// ./run.sh on a fresh copy of the tree, as someone who has just cloned it
// starts it: --help builds everything first (here in the build these tests
// come from, which run.sh is pointed at); the README's first command and a
// bare ./run.sh show readings on a machine without a display (and, for the
// bare one, without a sound card), in real time, until Ctrl+C or a stop signal;
// and the meter runs in the directory run.sh was started from.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "WaveFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a clone holds: the files git knows of, as they are now, plus new ones
// not ignored. Without git, the tree without its build directories.
bool CopyTree(const fs::path& from, const fs::path& to, std::string& error) {
  std::vector<fs::path> files;
  if (fs::exists(from / ".git")) {
    const TProgramResult listed = RunCommand({"git", "-C", from.string(), "ls-files", "-z",
                                              "--cached", "--others", "--exclude-standard"},
                                             120s);
    if (listed.ExitCode != 0) {
      error = "git ls-files failed: " + listed.Err;
      return false;
    }
    std::istringstream names(listed.Out);
    for (std::string name; std::getline(names, name, '\0');)
      if (!name.empty()) files.emplace_back(name);
  } else {
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
         ++it) {
      const fs::path relative = fs::relative(it->path(), from);
      if (it->is_directory() && (relative == "build" || relative.filename() == ".git")) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files.push_back(relative);
    }
  }
  for (const fs::path& file : files) {
    if (!fs::is_regular_file(from / file)) continue;  // deleted, not yet committed
    fs::create_directories((to / file).parent_path());
    fs::copy_file(from / file, to / file);
  }
  return fs::exists(to / "run.sh");
}

TProgramSpec RunScript(const fs::path& tree, std::vector<std::string> arguments) {
  TProgramSpec spec;
  spec.Argv = {(tree / "run.sh").string()};
  spec.Argv.insert(spec.Argv.end(), arguments.begin(), arguments.end());
  spec.Directory = tree.string();
  spec.Environment = {
      {"DISPLAY", std::nullopt}, {"LC_ALL", "C.UTF-8"}, {"BRINDAVEL_BUILD", BRINDAVEL_BUILD_DIR}};
  return spec;
}

// Started without a display, it runs in the console until stopped.
void ExpectReadingsUntilStopped(const TProgramSpec& spec, const std::string& say) {
  TProgram run(spec);
  ASSERT_TRUE(run.Started());
  EXPECT_TRUE(run.WaitForOutput(" nF | ", Clock::now() + 300s)) << run.Out() << run.Err();
  run.Signal(SIGTERM);
  const TProgramResult r = run.Finish(Clock::now() + 60s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("] 100 nF | "), std::string::npos) << r.Out;
  EXPECT_NE(r.Err.find(say), std::string::npos) << r.Err;
}

TEST(RunScript, OnAFreshCopyHelpThenReadingsWithoutDisplayOrCard) {
  TTempDirectory copy;
  const fs::path tree = copy.Path();
  std::string error;
  ASSERT_TRUE(CopyTree(BRINDAVEL_SOURCE_DIR, tree, error)) << error;

  {
    SCOPED_TRACE("./run.sh --help");
    const TProgramResult help = RunProgram(RunScript(tree, {"--help"}), 600s);
    ASSERT_EQ(help.ExitCode, 0) << help.Out << help.Err;
    EXPECT_NE(help.Out.find("Usage: brindavel [OPTIONS]"), std::string::npos) << help.Out;
    EXPECT_TRUE(fs::exists(fs::path(BRINDAVEL_BUILD_DIR) / "tonegen/brindavel-tone"));
  }
  {
    SCOPED_TRACE("./run.sh --simulate \"100nF||22k\"");
    ExpectReadingsUntilStopped(RunScript(tree, {"--simulate", "100nF||22k"}), "no display");
  }
  {
    SCOPED_TRACE("run.sh from another directory");
    // The meter runs where it was started: a recording named there is found.
    TTempDirectory elsewhere;
    const std::string wav = (fs::path(elsewhere.Path()) / "quiet.wav").string();
    ASSERT_TRUE(WriteWave(wav, 2, 44100, std::vector<std::int16_t>(16384 * 2 * 3, 0)));
    TProgramSpec spec = RunScript(tree, {"--replay", "quiet.wav", "--fast", "--console"});
    spec.Directory = elsewhere.Path();
    const TProgramResult r = RunProgram(spec, 600s);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("] initialisation\n"), std::string::npos) << r.Out;
  }
  if (HasSoundCard()) {
    std::cout << "this machine has a sound card: ./run.sh without arguments would use it\n";
    return;
  }
  {
    SCOPED_TRACE("./run.sh");
    ExpectReadingsUntilStopped(RunScript(tree, {}), "no sound card found");
  }
}

}  // namespace
