// The whole program against what a careless user, a hostile input or a failing
// machine does to it: the display dies under the window, standard input floods,
// the display cannot be written or its server never answers, the calibration
// file is something else than a file of four numbers. Nothing is lost, nothing
// hangs, and each ends with a clear word.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TestDisplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string GoodCalibration = "100000\r\n0.5\r\n2.5E-11\r\n1E-6\r\n";
// The same values as an editor here writes them.
const std::string GoodCalibrationWithLineFeeds = "100000\n0.5\n2.5E-11\n1E-6\n";

// Names no DISPLAY, so each test decides about it: the window test leaves it out, MeterInShell
// adds an entry without a value, and the silent server's test adds its own address.
TProgramLaunch Meter(std::vector<std::string> arguments, const std::string& directory) {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.Environment = {{"LC_ALL", "C.UTF-8"}};
  return launch;
}

// The meter started by a shell, for what only a shell sets up.
TProgramLaunch MeterInShell(const std::string& before, const std::string& arguments,
                            const std::string& after, const std::string& directory) {
  // The words after the script become its $0, so the program's path reaches the shell as an
  // argument and needs no escaping. With before = "yes |" the script reads: yes | "$0" --console
  // and so on.
  TProgramLaunch launch = Meter({}, directory);
  launch.Argv = {"/bin/sh", "-c", before + " \"$0\" " + arguments + " " + after, BRINDAVEL_PROGRAM};
  launch.Environment.emplace_back("DISPLAY", std::nullopt);
  return launch;
}

// Binary mode keeps CR and LF as they are on disk, so the comparisons are byte for byte. A file
// that cannot be opened reads as an empty string.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the meter is started. What the file held before is replaced.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(HostileRun, LosingTheDisplayClosesTheMeterAsCtrlCDoes) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  const fs::path file = fs::path(dir.Path()) / "Brindavel.cal";
  Write(file, GoodCalibrationWithLineFeeds);
  TProgram program(Meter({"--simulate", "100nF", "--fast"}, dir.Path()));
  ASSERT_TRUE(program.Started()) << program.Err();
  // Waiting for the window puts the loss after a successful start; stopping the display sooner
  // could test a failed opening instead.
  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  ASSERT_TRUE(window) << "no window titled Brindavel v1.05; " << program.Err();

  display.Stop();
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Signal, 0) << "no crash";
  EXPECT_EQ(r.ExitCode, 1);
  // A sanitizer build may add its statistics below the one line.
  EXPECT_TRUE(r.Err.starts_with("brindavel: lost the connection to the display\n")) << r.Err;
  // The check above accepts text below the first line, so these two searches keep a sanitizer's
  // error report from passing as statistics.
  EXPECT_EQ(r.Err.find("Sanitizer"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("runtime error"), std::string::npos) << r.Err;
  // The run changed no value, so the close leaves the file as it was.
  EXPECT_EQ(Read(file), GoodCalibrationWithLineFeeds);
}

// yes writes "y" lines for as long as someone reads them, so input never runs dry while the 100
// buffers are due. The meter is last in the pipeline, so the shell's exit code is the meter's;
// once it ends, yes fails on its closed pipe and ends too.
TEST(HostileRun, AFloodOnStandardInputStillLetsTheBuffersThrough) {
  TTempDirectory dir;
  const TProgramResult r = RunProgram(
      MeterInShell("yes |", "--console --fast --simulate 1k --buffers 100", "", dir.Path()), 120s);
  ASSERT_FALSE(r.TimedOut) << "stuck with " << r.Out.size() << " bytes of display";
  EXPECT_EQ(r.ExitCode, 0);
  // The fresh directory holds no calibration file, hence this text in the display.
  EXPECT_NE(r.Out.find(" | not calibrated !  "), std::string::npos) << "measuring; " << r.Out;
  EXPECT_NE(r.Err.find("unknown command: y\n"), std::string::npos);
}

TEST(HostileRun, ADisplayThatCannotBeWrittenEndsTheRunWithOneLine) {
  TTempDirectory dir;
  const fs::path file = fs::path(dir.Path()) / "Brindavel.cal";
  Write(file, GoodCalibrationWithLineFeeds);
  // exec puts the meter in the shell's place, so the exit code comes straight from it. Every write
  // to /dev/full fails with ENOSPC, the error named in the expected line.
  const TProgramResult r = RunProgram(
      MeterInShell("exec", "--console --fast --simulate 1k --buffers 50", ">/dev/full", dir.Path()),
      60s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "brindavel: cannot write the display: No space left on device\n");
  EXPECT_EQ(Read(file), GoodCalibrationWithLineFeeds) << "closed as on Ctrl+C, nothing changed";
}

// A server that takes connections and never says a word.
class TSilentServer {
 public:
  TSilentServer() {
    Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 100; Socket >= 0 && number < 200; ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // Listening is enough: the kernel completes a client's connection from the backlog without
      // accept, so the client connects and then waits for a reply that never comes.
      if (bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(Socket, 8) == 0) {
        Display = "127.0.0.1:" + std::to_string(number);
        return;
      }
    }
  }
  ~TSilentServer() {
    if (Socket >= 0) close(Socket);
  }
  // A copy would close the same descriptor a second time.
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  // Set only once the socket listens; empty means that no display could be offered, which the test
  // checks first.
  std::string Display;

 private:
  int Socket = -1;
};

TEST(HostileRun, ADisplayWhoseServerNeverAnswersIsNoDisplay) {
  TSilentServer server;
  ASSERT_FALSE(server.Display.empty()) << "no free port for a display";
  TTempDirectory dir;
  TProgramLaunch launch = Meter({"--simulate", "1k", "--fast", "--buffers", "5"}, dir.Path());
  launch.Environment.emplace_back("DISPLAY", server.Display);
  // The limit of 60 s is far above the 5 seconds the message names, so TimedOut means that the
  // meter did not give up by itself.
  const TProgramResult r = RunProgram(launch, 60s);
  ASSERT_FALSE(r.TimedOut) << "waits for the server";
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Err, "brindavel: cannot open display \"" + server.Display +
                       "\": no answer within 5 seconds; use --console to run without a window\n");
}

TEST(HostileRun, ACalibrationFileThatIsNoneIsNamedAndLeftAsItIs) {
  struct Case {
    const char* Name;
    // Puts the odd file at the given path; Notice is then the whole of standard error, not just a
    // part of it.
    std::function<void(const fs::path& file)> Make;
    const char* Notice;
  };
  const Case cases[] = {
      {"two lines", [](const fs::path& file) { Write(file, "7\r\n8\r\n"); },
       "brindavel: Brindavel.cal line 3 is missing; not calibrated\n"},
      {"a unit after a value",
       [](const fs::path& file) { Write(file, "100000\n0.5\n25 pF\n1E-6\n"); },
       "brindavel: Brindavel.cal line 3 is not a number: \"25 pF\"; not calibrated\n"},
      {"a FIFO", [](const fs::path& file) { mkfifo(file.c_str(), 0600); },
       "brindavel: Brindavel.cal: not a calibration file (a FIFO)\n"},
      {"a symlink to a device that never ends",
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       "brindavel: Brindavel.cal: not a calibration file (a device)\n"},
  };
  for (const Case& c : cases) {
    TTempDirectory dir;
    const fs::path file = fs::path(dir.Path()) / "Brindavel.cal";
    c.Make(file);
    // lstat looks at the link itself, not at the device it points to. An unchanged inode and mode
    // afterwards show that nothing was put in its place.
    struct stat before {};
    ASSERT_EQ(lstat(file.c_str(), &before), 0);
    // Only the two text cases are read: opening the FIFO would wait for a writer, and /dev/zero
    // has no end. For the others bytes stays empty and the comparison below is skipped.
    const std::string bytes = fs::is_regular_file(file) ? Read(file) : "";
    TProgramLaunch launch =
        Meter({"--console", "--simulate", "100nF", "--fast", "--buffers", "30"}, dir.Path());
    const TProgramResult r = RunProgram(launch, 120s);
    ASSERT_FALSE(r.TimedOut) << c.Name;
    EXPECT_EQ(r.ExitCode, 0) << c.Name;
    EXPECT_EQ(r.Err, c.Notice) << c.Name;
    EXPECT_NE(r.Out.find(" | not calibrated !  "), std::string::npos) << c.Name;
    struct stat after {};
    ASSERT_EQ(lstat(file.c_str(), &after), 0) << c.Name;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.Name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.Name;
    if (!bytes.empty()) {
      EXPECT_EQ(Read(file), bytes) << c.Name;
    }
  }
}

TEST(HostileRun, TheSaveKeepsTheLinkAndTheProtectionTheUserGaveTheFile) {
  TTempDirectory dir;
  const fs::path base(dir.Path());
  fs::create_directory(base / "leads");
  Write(base / "leads" / "long.cal", GoodCalibrationWithLineFeeds);
  fs::permissions(base / "leads" / "long.cal", fs::perms::owner_read | fs::perms::owner_write);
  // The target is relative to the link's own directory, so it leads to the file made above.
  fs::create_symlink("leads/long.cal", base / "Brindavel.cal");
  // What a save killed at another run left behind.
  Write(base / "leads" / ".long.cal.Ab12Cd", "1\r\n");
  TProgramLaunch launch =
      Meter({"--console", "--simulate", "100nF", "--fast", "--buffers", "20"}, dir.Path());
  TProgramResult r = RunProgram(launch, 120s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(fs::is_symlink(base / "Brindavel.cal"));
  // A run that changed no value writes nothing.
  EXPECT_EQ(Read(base / "leads" / "long.cal"), GoodCalibrationWithLineFeeds);
  EXPECT_EQ(fs::status(base / "leads" / "long.cal").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The leftover goes even though this run has nothing to save; its name is the target's with a
  // dot in front and a six-character ending.
  EXPECT_FALSE(fs::exists(base / "leads" / ".long.cal.Ab12Cd"));

  // Made read-only, it is still read, and kept as it is.
  Write(base / "leads" / "long.cal", GoodCalibrationWithLineFeeds);
  // Taken away only after the Write above, which needs the owner's write permission.
  fs::permissions(base / "leads" / "long.cal", fs::perms::owner_read);
  r = RunProgram(launch, 120s);
  ASSERT_FALSE(r.TimedOut);
  // Empty standard error means that a read-only file alone brings no notice.
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out.find("not calibrated !"), std::string::npos) << "the file was read";
  EXPECT_EQ(Read(base / "leads" / "long.cal"), GoodCalibrationWithLineFeeds);
}

}  // namespace
