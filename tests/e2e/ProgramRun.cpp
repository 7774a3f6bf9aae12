/*
 * Runs a child program with its standard streams on pipes, feeding input and gathering output on
 * the calling thread. The constructor spawns the child and writes what the input pipe takes at
 * once; after that, data moves only while a caller is inside WaitForOutput or Finish, which both
 * loop over Pump. They share the descriptors, where -1 means closed, the unsent input and the
 * growing result. Finish reaps the child, and the destructor kills one that was never finished.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Changes apply in order, so a later entry for a name wins: {"TZ", "UTC0"} drops an inherited TZ
// and appends "TZ=UTC0", while an entry without a value only drops it.
std::vector<std::string> ChildEnvironment(const TProgramLaunch& launch) {
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  for (const auto& variable : launch.Environment) {
    // The "=" keeps a change to TZ from also removing TZDIR.
    const std::string prefix = variable.first + "=";
    std::erase_if(variables, [&](const std::string& v) { return v.starts_with(prefix); });
    if (variable.second) variables.push_back(prefix + *variable.second);
  }
  return variables;
}

// The pointers lead into texts, which must stay alive and unchanged while they are used; the null
// ends the list for the spawn call.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Output read from fd into text; false at its end.
bool ReadInto(int& fd, std::string& text) {
  char bytes[8192];
  const ssize_t got = read(fd, bytes, sizeof bytes);
  if (got > 0) {
    text.append(bytes, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  CloseFd(fd);
  return false;
}

}  // namespace

TProgram::TProgram(const TProgramLaunch& launch) : Pending(launch.Input) {
  // A child that stops reading must not take the test down with it.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
  // own input open and never see it end. The dup2 copies below do not inherit the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (launch.CloseStandardDescriptors) {
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  }
  if (!launch.Directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, launch.Directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // In a group of its own, the child can be killed together with its descendants. An ignored
  // signal stays ignored across exec, so SIGPIPE is put back to its default.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<std::string> argv = launch.Argv;
  std::vector<std::string> env = ChildEnvironment(launch);
  const int failed = posix_spawnp(&Child, argv[0].c_str(), &actions, &attributes,
                                  Pointers(argv).data(), Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's ends must be closed here, or reading its output would never reach an end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  InFd = in[1];
  OutFd = out[0];
  ErrFd = err[0];
  if (failed != 0) {
    Child = -1;
    Result.Err = std::string("cannot start ") + argv[0] + ": " + std::strerror(failed);
    CloseFd(InFd);
    CloseFd(OutFd);
    CloseFd(ErrFd);
    return;
  }
  // A blocking write of long input could deadlock with a child that is itself waiting for its
  // output to be read.
  fcntl(InFd, F_SETFL, O_NONBLOCK);
  // What fits in the pipe goes at once, so a script reaches the program even
  // while the test is busy elsewhere; the rest follows as the test waits.
  const ssize_t put = Pending.empty() ? 0 : write(InFd, Pending.data(), Pending.size());
  if (put > 0) Pending.erase(0, static_cast<std::size_t>(put));
  if (Pending.empty()) CloseFd(InFd);
}

TProgram::~TProgram() {
  if (Child > 0) {
    kill(-Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  CloseFd(InFd);
  CloseFd(OutFd);
  CloseFd(ErrFd);
}

bool TProgram::Pump(std::chrono::milliseconds wait) {
  if (OutFd < 0 && ErrFd < 0) return false;
  // poll skips negative descriptors and leaves their revents at zero, so closed streams need no
  // case of their own.
  pollfd fds[3] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}, {InFd, POLLOUT, 0}};
  const int ready = poll(fds, 3, static_cast<int>(wait.count()));
  if (ready <= 0) return true;
  if (fds[0].revents) ReadInto(OutFd, Result.Out);
  if (fds[1].revents) ReadInto(ErrFd, Result.Err);
  if (fds[2].revents) {
    const ssize_t put = write(InFd, Pending.data(), Pending.size());
    if (put > 0) Pending.erase(0, static_cast<std::size_t>(put));
    // A broken pipe means the child reads no more, so the rest of the input is abandoned.
    if ((put < 0 && errno != EAGAIN && errno != EINTR) || Pending.empty()) CloseFd(InFd);
  }
  return OutFd >= 0 || ErrFd >= 0;
}

bool TProgram::WaitForOutput(const std::string& text, Clock::time_point deadline) {
  // The search covers all output so far, so text printed before the call counts too.
  while (Result.Out.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !Pump(std::chrono::milliseconds(50))) {
      return Result.Out.find(text) != std::string::npos;
    }
  }
  return true;
}

void TProgram::CloseOutput() { CloseFd(OutFd); }

void TProgram::Signal(int signal) {
  if (Child > 0) kill(-Child, signal);
}

TProgramResult TProgram::Finish(Clock::time_point deadline) {
  if (Child <= 0) return Result;
  int status = 0;
  bool ended = false;
  while (!ended) {
    // Pumping between the checks keeps the child from stalling on a full pipe.
    Pump(std::chrono::milliseconds(20));
    const pid_t done = waitpid(Child, &status, WNOHANG);
    if (done == Child) ended = true;
    if (!ended && Clock::now() >= deadline) {
      Result.TimedOut = true;
      kill(-Child, SIGKILL);
      waitpid(Child, &status, 0);
      ended = true;
    }
  }
  // Once reaped, the process id may be reused, so neither Signal nor the destructor may use it
  // again.
  Child = -1;
  // What the program wrote before it ended is still in the pipes.
  CloseFd(InFd);
  // A surviving descendant can hold the pipes open, hence the limit.
  const auto drain = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < drain && Pump(std::chrono::milliseconds(50))) {
  }
  if (WIFEXITED(status) && !Result.TimedOut) Result.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) Result.Signal = WTERMSIG(status);
  return Result;
}

TProgramResult RunProgram(const TProgramLaunch& launch, std::chrono::seconds limit) {
  TProgram program(launch);
  return program.Finish(Clock::now() + limit);
}

TProgramResult RunCommand(std::vector<std::string> argv, std::chrono::seconds limit) {
  TProgramLaunch launch;
  launch.Argv = std::move(argv);
  return RunProgram(launch, limit);
}

TTempDirectory::TTempDirectory() {
  // mkdtemp overwrites the six X in place; on failure Dir stays empty and the destructor removes
  // nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "brindavel-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data())) Dir = pattern;
}

TTempDirectory::~TTempDirectory() {
  std::error_code ignored;
  if (!Dir.empty()) std::filesystem::remove_all(Dir, ignored);
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool HasSoundCard() {
  auto lists = [](const std::string& out) {
    return out.starts_with("card ") || out.find("\ncard ") != std::string::npos;
  };
  return lists(RunCommand({"aplay", "-l"}, std::chrono::seconds(30)).Out) &&
         lists(RunCommand({"arecord", "-l"}, std::chrono::seconds(30)).Out);
}
