// The files a run writes, with the machine against it: a log on a pipe or a
// FIFO whose reader is slow or gone, a disk that fills during a sweep, names
// already taken, a run that never starts or is killed half-way.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TProgramLaunch Meter(std::vector<std::string> arguments, const std::string& directory,
                     std::string input = "") {
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--console", "--fast"};
  launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.Input = std::move(input);
  launch.Environment = {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", std::nullopt}};
  return launch;
}

// The meter started by a shell script, for pipes and mounts; $0 is the meter.
TProgramLaunch Script(const std::string& script, const std::string& directory) {
  TProgramLaunch launch = Meter({}, directory);
  launch.Argv = {"/bin/sh", "-c", script, BRINDAVEL_PROGRAM};
  return launch;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string LogHeaderStart = "time [ISO 8601],mode [R/C/L],";

// A reader that holds the FIFO open and never reads: the pipe fills within
// a minute of card time, and the meter must neither wait for it nor miss the
// stop signal.
TEST(FilesRun, ALogOnAFifoNobodyReadsNeitherStopsTheMeterNorItsStopSignal) {
  TTempDirectory dir;
  const fs::path fifo = fs::path(dir.Path()) / "f.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // Without a reader at all: refused before anything starts.
  TProgramResult r = RunProgram(Meter({"--simulate", "1k", "--log", "f.csv"}, dir.Path()), 60s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Err,
            "brindavel: --log: cannot open f.csv: nothing reads from it; start its reader first\n");

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TProgram program(Meter({"--simulate", "1k", "--log", "f.csv"}, dir.Path()));
  ASSERT_TRUE(program.Started());
  // Well past the minute of card time the pipe's buffer holds.
  EXPECT_TRUE(program.WaitForOutput("[ 200.", Clock::now() + 120s)) << program.Err();
  // The reader goes: the log ends with a word, the meter goes on.
  close(reader);
  EXPECT_TRUE(program.WaitForOutput("[ 400.", Clock::now() + 120s)) << program.Err();
  program.Signal(SIGINT);  // once: a second would end it however stuck it is
  r = program.Finish(Clock::now() + 60s);
  ASSERT_FALSE(r.TimedOut) << "the first stop signal was lost";
  EXPECT_EQ(r.Signal, 0);
  EXPECT_NE(r.Err.find("log: cannot write to f.csv: its reader went away; the log is closed\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find(" left out of f.csv: its reader did not take them in time\n"),
            std::string::npos)
      << r.Err;
}

TEST(FilesRun, ALogOnStandardOutputEndsWithItsReaderAndNeverOverwritesTheDisplay) {
  TTempDirectory dir;
  // The reader takes one line and goes: the log ends, the run is not held.
  TProgramResult r = RunProgram(
      Script("\"$0\" --console --fast --simulate 1k --buffers 3000 --log /dev/stdout | head -1",
             dir.Path()),
      120s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(Lines(r.Out).size(), 1u);

  // Into a file: the display's lines and the log's rows follow one another
  // whole, the header before the first row; neither writes over the other.
  r = RunProgram(
      Script("\"$0\" --console --fast --simulate 1k --buffers 20 --log /dev/stdout > out.txt",
             dir.Path()),
      120s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<std::string> lines = Lines(Read(fs::path(dir.Path()) / "out.txt"));
  int rows = 0, shown = 0, headers = 0;
  for (const std::string& line : lines) {
    if (line.starts_with(LogHeaderStart)) {
      EXPECT_EQ(rows, 0) << "the header comes first";
      ++headers;
      continue;
    }
    if (line.starts_with("[")) {
      ++shown;
    } else {
      ++rows;
      EXPECT_EQ(line.compare(0, 2, "20"), 0) << "a row starts with its year: " << line;
    }
  }
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(rows, 20);
  EXPECT_GT(shown, 0);
}

// Playing back from a FIFO nobody writes to must not hang the start.
TEST(FilesRun, AReplayOfAFifoWithoutAWriterDoesNotHoldTheStart) {
  TTempDirectory dir;
  ASSERT_EQ(mkfifo((fs::path(dir.Path()) / "r.wav").c_str(), 0600), 0);
  const TProgramResult r = RunProgram(Meter({"--replay", "r.wav"}, dir.Path()), 60s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Err.starts_with("brindavel: --replay: cannot read \"r.wav\": ")) << r.Err;
}

TEST(FilesRun, NoFileNobodyAskedFor) {
  TTempDirectory dir;
  const fs::path folder(dir.Path());
  // A start that fails leaves no log.
  TProgramResult r =
      RunProgram(Meter({"--log", "new.csv", "--simulate", "bogus"}, dir.Path()), 60s);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_FALSE(fs::exists(folder / "new.csv"));

  // A sweep stopped before its first point writes nothing, and says so.
  r = RunProgram(Meter({"--simulate", "1k", "--output", "s.csv"}, dir.Path(),
                       "sweep 100:1000:5\nstop\nquit\n"),
                 60s);
  ASSERT_FALSE(r.TimedOut);
  EXPECT_NE(r.Out.find("nothing written"), std::string::npos) << r.Out;
  EXPECT_TRUE(Entries(folder).empty());

  // Killed half-way: nothing at the sweep's name.
  TProgram program(Meter({"--simulate", "1k", "--sweep", "100:20000:30", "--output", "s.csv",
                          "--sweep-method", "stepped"},
                         dir.Path()));
  ASSERT_TRUE(program.WaitForOutput("point 2 of ", Clock::now() + 60s)) << program.Out();
  program.Signal(SIGKILL);
  program.Finish(Clock::now() + 60s);
  EXPECT_FALSE(fs::exists(folder / "s.csv"));
}

TEST(FilesRun, ANextSweepNeverReplacesAFileThatIsThere) {
  struct TCase {
    const char* Name;
    const char* Taken;  // the file already there
  };
  const TCase cases[] = {{"its CSV", "s-2.csv"},
                         {"its curve", "s-2.zma"},
                         {"its PNG", "s-2.png"},
                         {"its SVG", "s-2.svg"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDirectory dir;
    const fs::path folder(dir.Path());
    Write(folder / c.Taken, "mine");
    const TProgramResult r =
        RunProgram(Meter({"--simulate", "1k", "--output", "s.csv"}, dir.Path(),
                         "sweep 1000:2000:2\nwait-for sweep done\nsweep 1000:2000:2\n"
                         "wait-for sweep done\nquit\n"),
                   120s);
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Read(folder / c.Taken), "mine");
    EXPECT_NE(r.Out.find("sweep written to s-3.csv, s-3.zma, s-3.png, s-3.svg\n"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(Entries(folder),
              (std::vector<std::string>{std::string(c.Taken), "s-3.csv", "s-3.png", "s-3.svg",
                                        "s-3.zma", "s.csv", "s.png", "s.svg", "s.zma"}));
  }
}

// A disk of 64 KiB with `filler` bytes taken: the sweep's files are whole or
// not there, and the meter claims only what it wrote. Runs where a user may
// mount a file system of their own.
struct TFullDisk {
  std::string Setup;      // shell lines run in the small disk first
  std::string Arguments;  // the meter's
  std::string Out, Err;   // what it said
  int ExitCode = -1;
  fs::path After;  // a copy of the disk once the meter ended
  bool Skipped = false;
};

TFullDisk RunOnFullDisk(const TTempDirectory& dir, const std::string& setup,
                        const std::string& arguments) {
  TFullDisk run;
  const fs::path disk = fs::path(dir.Path()) / "disk";
  run.After = fs::path(dir.Path()) / "after";
  fs::create_directory(disk);
  const std::string script =
      "unshare -rm sh -c 'mount -t tmpfs -o size=64k none disk || exit 97; cd disk && " + setup +
      " && \"$0\" --console --fast --simulate 1k " + arguments +
      " </dev/null; code=$?; cp -a . ../after; exit $code' \"$0\"";
  const TProgramResult r = RunProgram(Script(script, dir.Path()), 180s);
  run.Skipped = r.ExitCode == 97 || (r.ExitCode != 0 && r.Err.find("unshare") != std::string::npos);
  run.Out = r.Out;
  run.Err = r.Err;
  run.ExitCode = r.ExitCode;
  return run;
}

TEST(FilesRun, ASweepOnAFullDiskLosesNothingAndClaimsOnlyWhatItWrote) {
  {
    TTempDirectory dir;
    const TFullDisk run = RunOnFullDisk(dir, "head -c 30000 /dev/zero > filler",
                                        "--sweep 100:20000:40 --output s.csv");
    if (run.Skipped) GTEST_SKIP() << "no file system of our own can be mounted here: " << run.Err;
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Out.find("\nsweep written to s.csv, s.zma\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("sweep: cannot write s.png: "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("sweep: cannot write s.svg: "), std::string::npos) << run.Err;
    EXPECT_EQ(Entries(run.After), (std::vector<std::string>{"filler", "s.csv", "s.zma"}))
        << "no plot cut short, no temporary left";
  }
  {
    // The CSV named is there; the new one does not fit beside it.
    TTempDirectory dir;
    const TFullDisk run =
        RunOnFullDisk(dir, "printf \"old,sweep\\n\" > s.csv && head -c 57000 /dev/zero > filler",
                      "--sweep 100:20000:40 --output s.csv");
    if (run.Skipped) GTEST_SKIP() << "no file system of our own can be mounted here: " << run.Err;
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_EQ(run.Out.find("sweep written to"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("sweep: cannot write s.csv: No space left on device; nothing written"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(Read(run.After / "s.csv"), "old,sweep\n");
    EXPECT_EQ(Entries(run.After), (std::vector<std::string>{"filler", "s.csv"}));
  }
}

}  // namespace
