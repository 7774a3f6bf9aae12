#pragma once
// Runs a program as a user or a script would: its own directory, environment
// and standard input, its output kept, every wait bounded by a deadline so a
// slow machine only takes longer and a hung program fails the test instead
// of the run.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TProgramLaunch {
  std::vector<std::string> Argv;  // Argv[0] is the program, a path or a name on PATH
  std::string Directory;          // "" for the test's own
  // Variables set (a value) or removed (nothing) for the child.
  std::vector<std::pair<std::string, std::optional<std::string>>> Environment;
  std::string Input;                      // written to standard input, which then ends
  bool CloseStandardDescriptors = false;  // start with 0, 1 and 2 closed
};

struct TProgramResult {
  int ExitCode = -1;  // -1 when killed by a signal or by the deadline
  int Signal = 0;
  bool TimedOut = false;
  std::string Out, Err;
};

class TProgram {
 public:
  explicit TProgram(const TProgramLaunch& launch);
  ~TProgram();  // kills what still runs
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return Child > 0; }
  pid_t Pid() const { return Child; }
  // Feeds input and collects output until the text appears on standard output
  // or the deadline passes; true when it appeared.
  bool WaitForOutput(const std::string& text, std::chrono::steady_clock::time_point deadline);
  // As a reader that goes away: the child's next line breaks its pipe.
  void CloseOutput();
  // The child's process group gets the signal.
  void Signal(int signal);
  // Collects everything until the child ends; killed at the deadline.
  TProgramResult Finish(std::chrono::steady_clock::time_point deadline);

  const std::string& Out() const { return Result.Out; }
  const std::string& Err() const { return Result.Err; }

 private:
  // One round of feeding and reading; false once nothing more can come.
  bool Pump(std::chrono::milliseconds wait);

  pid_t Child = -1;
  int InFd = -1, OutFd = -1, ErrFd = -1;
  std::string Pending;  // input not yet written
  TProgramResult Result;
};

// Starts, feeds and collects in one go.
TProgramResult RunProgram(const TProgramLaunch& launch, std::chrono::seconds limit);
// The same for a command alone, with the test's directory and environment.
TProgramResult RunCommand(std::vector<std::string> argv, std::chrono::seconds limit);

// A fresh directory under the system's temporary one, removed with the object.
class TTempDirectory {
 public:
  TTempDirectory();
  ~TTempDirectory();
  TTempDirectory(const TTempDirectory&) = delete;
  TTempDirectory& operator=(const TTempDirectory&) = delete;
  const std::string& Path() const { return Dir; }

 private:
  std::string Dir;
};

std::vector<std::string> Lines(const std::string& text);

// Whether ALSA lists a card that plays and one that records, as run.sh asks.
bool HasSoundCard();
