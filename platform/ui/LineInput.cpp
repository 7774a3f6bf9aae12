#include "platform/ui/LineInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A line longer than this is handed over in pieces rather than held without
// bound: no command is that long, so each piece is reported as unknown.
constexpr std::size_t LongestLine = 64 * 1024;

}  // namespace

bool TLineInput::HasCompleteLine() const {
  return Pending.find('\n') != std::string::npos || Pending.size() >= LongestLine;
}

int TLineInput::WatchFd() {
  if (!OnLine || Waiting || AtEnd || HasCompleteLine()) return -1;
  if (Fd < 0 || fcntl(Fd, F_GETFD) == -1) {
    AtEnd = true;
    return -1;
  }
  return Fd;
}

void TLineInput::ReadAvailable() {
  if (AtEnd) return;
  char bytes[4096];
  const ssize_t got = read(Fd, bytes, sizeof bytes);
  if (got > 0) {
    Pending.append(bytes, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // A closed or unreadable input ends like an empty one.
    AtEnd = true;
  }
}

bool TLineInput::DeliverOne() {
  if (!OnLine || Waiting || EndReported) return false;
  const std::size_t newline = std::min(Pending.find('\n'), Pending.size());
  const std::size_t length = std::min(newline, LongestLine);
  const bool whole = length == newline && newline < Pending.size();
  if (!whole && length < LongestLine) {
    if (!AtEnd) return false;
    if (Pending.empty()) {
      EndReported = true;
      if (OnEnd) OnEnd();
      return true;
    }
  }
  std::string line = Pending.substr(0, length);
  Pending.erase(0, whole ? length + 1 : length);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Held from the start of the call, so that a Resume inside OnLine wins over
  // the false it then returns.
  Waiting = true;
  if (OnLine(line)) Waiting = false;
  return true;
}
