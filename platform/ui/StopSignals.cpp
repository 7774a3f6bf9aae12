/*
 * Turns stop signals into bytes on a non-blocking pipe that a loop can poll through Fd and empty
 * with Take. The handlers and the pipe are process-wide: the outermost TStopSignals installs and
 * restores the actions, and nested ones only count. StopSignalArrived keeps its answer after the
 * pipe is emptied and the object is gone.
 */
#include "platform/ui/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array<int, 3> StopSignalNumbers{SIGINT, SIGTERM, SIGHUP};

// The pipe lives for the whole process: a signal may arrive while an instance
// is being destroyed, and the handler must never write to a closed descriptor.
int PipeRead = -1;
int PipeWrite = -1;
// Take does not lower this, so a second signal gets the default action even when the first was
// already read.
std::atomic<int> Unanswered{0};
std::atomic<int> FirstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");
int Installed = 0;
std::array<struct sigaction, StopSignalNumbers.size()> Previous{};

void OnStopSignal(int number) {
  const int saved = errno;
  int none = 0;
  FirstSignal.compare_exchange_strong(none, number);
  if (Unanswered.fetch_add(1) > 0) {
    signal(number, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one acts when the handler
    // returns.
    raise(number);
  }
  const char byte = 1;
  [[maybe_unused]] auto written = write(PipeWrite, &byte, 1);
  errno = saved;
}

bool OpenPipe() {
  if (PipeRead >= 0) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  PipeRead = fds[0];
  PipeWrite = fds[1];
  return true;
}

}  // namespace

TStopSignals::TStopSignals() {
  if (Installed++ > 0 || !OpenPipe()) return;
  Unanswered = 0;
  FirstSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < StopSignalNumbers.size(); ++i)
    sigaction(StopSignalNumbers[i], &action, &Previous[i]);
}

TStopSignals::~TStopSignals() {
  if (--Installed > 0 || PipeRead < 0) return;
  for (std::size_t i = 0; i < StopSignalNumbers.size(); ++i)
    sigaction(StopSignalNumbers[i], &Previous[i], nullptr);
  // Left in the pipe, a byte would be reported to the next instance.
  Take();
}

int TStopSignals::Fd() const { return PipeRead; }

int StopSignalArrived() { return FirstSignal; }

bool TStopSignals::Take() {
  if (PipeRead < 0) return false;
  bool arrived = false;
  char bytes[64];
  while (read(PipeRead, bytes, sizeof bytes) > 0) arrived = true;
  return arrived;
}
