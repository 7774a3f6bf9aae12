// brindavel-tone run as a user runs it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FakeSoundCard.h"
#include "tonegen/ToneGen.h"

// POSIX leaves this declaration to the program. Passing it on gives the child the test's
// environment, including the PATH that finds sox.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What a finished program left behind. ExitCode stays -1 if the program could not be started, and
// is -1 too if a signal ended it.
struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

// Reads in binary mode, since WAV files pass through here as well as text. A file that cannot be
// opened gives an empty string.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test an empty scratch directory, removed with its contents afterwards, and the means
// to run programs and collect their output.
class ToneTool : public testing::Test {
 protected:
  ToneTool() {
    // The process id keeps test programs running at the same time out of each other's directory.
    Dir = fs::temp_directory_path() / ("brindavel-tone-test-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  ~ToneTool() override { fs::remove_all(Dir); }

  // Runs a program without a shell, so arguments pass exactly as given.
  TRun Run(const std::string& program, const std::vector<std::string>& args) const {
    // argv[0] is the program itself. The pointers refer to the caller's strings, which live until
    // the call returns; the casts are needed because posix_spawnp takes non-const char pointers.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const fs::path out = Dir / "stdout", err = Dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files rather than pipes, so a child that writes a lot cannot block on a full
    // pipe while the test waits for it to end. O_TRUNC drops the text of the previous run, as each
    // run uses the same two files.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    TRun run;
    // A name without a slash is looked up in PATH, which is how sox and soxi are found. The result
    // is 0 on success and an error number otherwise.
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.Out = FileText(out);
    run.Err = FileText(err);
    return run;
  }
  TRun Tone(const std::vector<std::string>& args) const {
    return Run(BRINDAVEL_TONE_PROGRAM, args);
  }

  fs::path Dir;
};

// Arguments with one bad value, and the message expected for it without the program's prefix and
// the newline.
struct TBadCase {
  std::vector<std::string> Args;
  std::string Line;  // all of standard error
};

TEST_F(ToneTool, ABadValueGetsOneLineAndExitCode2) {
  const std::string file = (Dir / "bad.wav").string();
  // Where a list has one bad number, the message names that number: 10,5,20,50,130 reports 130. A
  // number too long for an integer counts as not a whole number. The last row passes 102400
  // characters: the message is cut at 240, of which "no such note: " takes 14, leaving 226 X
  // before the dots.
  const TBadCase cases[] = {
      {{"--note", "H#"}, "no such note: H#"},
      {{"--note", "A4"}, "no such note: A4"},
      {{"--frequency", "25000"}, "frequency must be between 20 and 20000: 25000"},
      {{"--frequency", "10"}, "frequency must be between 20 and 20000: 10"},
      {{"--frequency", "1e3"}, "frequency is not a whole number: 1e3"},
      {{"--duration", "5"}, "duration must be between 10 and 32767: 5"},
      {{"--duration", "99999999999999999999"},
       "duration is not a whole number: 99999999999999999999"},
      {{"--waveform", "sinus"}, "no such waveform: sinus"},
      {{"--bits", "12"}, "bits must be 16 or 8: 12"},
      {{"--rate", "48000"}, "rate must be 96000 or 44100: 48000"},
      {{"--envelope", "10,5,20"},
       "envelope A,H,D,S,R needs 5 numbers separated by commas: 10,5,20"},
      {{"--envelope", "10,5,20,50,130"}, "envelope A,H,D,S,R must be between 0 and 100: 130"},
      {{"--partial", "9:10:2"}, "partial level must be between 1 and 8: 9"},
      {{"--partial", "1:101:2"}, "partial amplitude must be between 0 and 100: 101"},
      {{"--partial", "1:10"}, "partial must be LEVEL:AMPLITUDE:FREQUENCY[:WAVEFORM]: 1:10"},
      {{"--partial", "1:10:Q#"}, "no such note: Q#"},
      {{"--partial", "1:10:2:wobble"}, "no such waveform: wobble"},
      {{"--multiplier", "yes"}, "multiplier must be on or off: yes"},
      {{"--volume", "50"}, "volume LEFT,RIGHT needs 2 numbers separated by commas: 50"},
      {{"--volume", "50,-1"}, "volume LEFT,RIGHT must be between 0 and 100: -1"},
      // echoed escaped, and cut short when long
      {{"--waveform", "\x1b[31msine"}, "no such waveform: \\x1b[31msine"},
      {{"--note", std::string(100 * 1024, 'X')},
       "no such note: " + std::string(240 - 14, 'X') + "..."},
  };
  for (const TBadCase& c : cases) {
    std::vector<std::string> args = c.Args;
    // A valid export completes the command line, so the bad value is the only reason to refuse it.
    args.insert(args.end(), {"--export", file});
    const TRun run = Tone(args);
    EXPECT_EQ(run.ExitCode, 2) << c.Line;
    EXPECT_EQ(run.Err, "brindavel-tone: " + c.Line + "\n");
    // The value must be refused before the output file is created.
    EXPECT_FALSE(fs::exists(file)) << c.Line;
  }
}

TEST_F(ToneTool, WordsAreTakenInAnyCase) {
  const std::string file = (Dir / "case.wav").string();
  const TRun run = Tone({"--waveform", "Square", "--multiplier", "OFF", "--partial",
                         "1:10:880:TRIANGLE", "--export", file});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(fs::exists(file));
}

// The rows, in order: nothing at all, no output chosen, both a frequency and a note, both export
// and play, a loop in an export, and an unknown option.
TEST_F(ToneTool, AWrongCommandLineGetsOneLineAndExitCode2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--frequency", "440"},
      {"--frequency", "440", "--note", "A", "--play"},
      {"--export", "x.wav", "--play"},
      {"--loop", "--export", "x.wav"},
      {"--bogus", "--play"},
  };
  for (const auto& args : cases) {
    const TRun run = Tone(args);
    EXPECT_EQ(run.ExitCode, 2) << testing::PrintToString(args);
    // The wording is left open here: the message must be a single line that starts with the
    // program's name.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.rfind("brindavel-tone: ", 0), 0u) << run.Err;
  }
}

// Expects the machine running the tests to offer the program no sound card. Exit code 1 means a
// valid command that could not be carried out, as against 2 for a wrong command line.
TEST_F(ToneTool, PlayingWithoutASoundCardSaysSo) {
  for (const auto& args :
       {std::vector<std::string>{"--play"}, {"--play", "--loop", "--note", "C"}}) {
    const TRun run = Tone(args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "brindavel-tone: no sound card is available\n");
  }
}

// Exports through the program, then builds the same signal in this process and compares the two
// byte by byte, header included. A setting changed in the arguments must be changed below as well.
TEST_F(ToneTool, ExportsWhatTheComponentBuildsFromTheSameSettings) {
  const fs::path file = Dir / "signal.wav";
  const TRun run =
      Tone({"--note", "O5C#", "--duration", "250", "--waveform", "square", "--rate", "44100",
            "--bits", "8", "--stereo", "--envelope", "10,20,30,40,20", "--partial",
            "2:30:1.5:triangle", "--partial", "5:10:<<E", "--export", file.string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, file.string() +
                         ": 250 ms, 2 channels, 44100 frames per second, 8-bit, with envelope\n");

  // Declared before the tone so that it is destroyed after it, as the last tone to go may still
  // write the volume.
  TFakeCard card;
  TToneGen tone;
  tone.SetNote("O5C#");
  tone.Duration = 250;
  tone.Waveform = tgSquare;
  tone.Quality = tgLoQ;
  tone.Resolution = tg8Bit;
  tone.Stereo = true;
  tone.Attack = 10;
  tone.Hold = 20;
  tone.Decay = 30;
  tone.Sustain = 40;
  tone.Release = 20;
  tone.SetAMParameter(tgAMLevel2, 30, 1.5f, tgTriangle);
  // The partial 5:10:<<E names no waveform, which means sine, and gives its frequency as a note.
  // The 0 is only a placeholder until SetAMNote sets the frequency.
  tone.SetAMParameter(tgAMLevel5, 10, 0, tgSine);
  tone.SetAMNote(tgAMLevel5, "<<E");
  ASSERT_TRUE(tone.PrepareADSR());
  const std::string image(reinterpret_cast<const char*>(tone.GetDataBuffer()),
                          static_cast<std::size_t>(tone.ImageSize()));
  EXPECT_EQ(FileText(file), image);
}

// Both programs are needed: soxi reads the header and sox measures the samples. The check goes
// through a shell because command is a shell builtin.
bool SoxInstalled() {
  return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0;
}

// The number on the line of sox's statistics that starts with name.
double StatValue(const std::string& stat, const std::string& name) {
  std::istringstream lines(stat);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return std::strtod(line.c_str() + colon + 1, nullptr);
  }
  // No such line: a value so far off that the length and frequency checks fail.
  return -1e9;
}

// The strings are compared with soxi's output as text. Samples counts per channel, so 500 ms at
// 44100 is 22050 in stereo too.
struct TSoxCase {
  std::vector<std::string> Args;
  std::string Channels, Rate, Bits, Samples;
  double Seconds, Frequency;
};

TEST_F(ToneTool, SoxReadsTheExportedFile) {
  if (!SoxInstalled()) GTEST_SKIP() << "sox is not installed (tools/install-deps installs it)";
  const TSoxCase cases[] = {
      {{"--frequency", "980", "--duration", "1000"}, "1", "96000", "16", "96000", 1.0, 980},
      {{"--frequency", "1000", "--duration", "500", "--rate", "44100", "--bits", "8", "--stereo"},
       "2",
       "44100",
       "8",
       "22050",
       0.5,
       1000},
      {{"--note", "A", "--duration", "2000", "--volume", "50,50"},
       "1",
       "96000",
       "16",
       "192000",
       2.0,
       440},
  };
  for (const TSoxCase& c : cases) {
    const std::string file = (Dir / "sox.wav").string();
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--export", file});
    ASSERT_EQ(Tone(args).ExitCode, 0);

    const auto soxi = [&](const char* flag) {
      // soxi prints one header field per flag, followed by a newline that must go before the
      // comparison.
      std::string value = Run("soxi", {flag, file}).Out;
      while (!value.empty() && value.back() == '\n') value.pop_back();
      return value;
    };
    EXPECT_EQ(soxi("-c"), c.Channels) << file;
    EXPECT_EQ(soxi("-r"), c.Rate);
    EXPECT_EQ(soxi("-b"), c.Bits);
    EXPECT_EQ(soxi("-s"), c.Samples);

    // sox estimates the rough frequency from sample deltas, which interleaved
    // stereo frames would halve: a stereo file is read from its left channel.
    std::vector<std::string> statArgs{file, "-n"};
    if (c.Channels == "2") statArgs.insert(statArgs.end(), {"remix", "1"});
    statArgs.push_back("stat");
    // The stat effect writes its figures to standard error, which is why they are read from
    // stat.Err.
    const TRun stat = Run("sox", statArgs);
    ASSERT_EQ(stat.ExitCode, 0) << stat.Err;
    EXPECT_NEAR(StatValue(stat.Err, "Length (seconds)"), c.Seconds, 1e-6) << stat.Err;
    // The name must match sox's line exactly, including the three spaces. The figure is an
    // estimate, so 1 percent is allowed.
    EXPECT_NEAR(StatValue(stat.Err, "Rough   frequency"), c.Frequency, c.Frequency * 0.01)
        << stat.Err;
    // Holds for the row with --volume 50,50 too: the volume is a setting of the device and does
    // not scale the exported samples.
    EXPECT_GT(StatValue(stat.Err, "Maximum amplitude"), 0.98) << stat.Err;
    EXPECT_LT(StatValue(stat.Err, "Minimum amplitude"), -0.98) << stat.Err;
  }
}

// Standard output as the file: the signal alone goes there, whole, and the
// description goes to standard error.
TEST_F(ToneTool, ExportToStandardOutputKeepsTheSignalClean) {
  const fs::path file = Dir / "signal.wav";
  ASSERT_EQ(Tone({"--export", file.string()}).ExitCode, 0);
  // Run has redirected standard output to a file, so this path leads to that file.
  const TRun run = Tone({"--export", "/dev/stdout"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, FileText(file));
  EXPECT_EQ(run.Err, "/dev/stdout: 100 ms, 1 channel, 96000 frames per second, 16-bit\n");
}

TEST_F(ToneTool, APipeIsWrittenOnlyWhenSomethingReadsIt) {
  const fs::path file = Dir / "signal.wav";
  ASSERT_EQ(Tone({"--export", file.string()}).ExitCode, 0);
  const fs::path pipe = Dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // Opening a pipe for writing normally waits for a reader. The program must give up with exit
  // code 1 instead of hanging.
  const TRun alone = Tone({"--export", pipe.string()});
  EXPECT_EQ(alone.ExitCode, 1);
  EXPECT_EQ(alone.Err,
            "brindavel-tone: cannot write " + pipe.string() + ": nothing reads from the pipe\n");
  EXPECT_EQ(alone.Out, "");

  // The default signal fits in the pipe's buffer: it is read after the run.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  // With O_NONBLOCK the reading end opens at once although nobody writes yet. It must be open
  // before the next run, which would otherwise find no reader.
  ASSERT_GE(reader, 0);
  const TRun read = Tone({"--export", pipe.string()});
  EXPECT_EQ(read.ExitCode, 0) << read.Err;
  std::string received;
  char bytes[4096];
  // The signal is 100 ms x 96 frames x 2 bytes plus a 44-byte header, 19244 bytes. The writer has
  // exited by now, so read returns 0 once the pipe is drained, and that ends the loop.
  for (ssize_t got; (got = ::read(reader, bytes, sizeof bytes)) > 0;)
    received.append(bytes, static_cast<std::size_t>(got));
  ::close(reader);
  EXPECT_EQ(received, FileText(file));
}

}  // namespace
