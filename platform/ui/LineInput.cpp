#include "platform/ui/LineInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

bool TLineInput::HasCompleteLine() const {
  return Pending.find('\n') != std::string::npos || Pending.size() > LongestLine + 1;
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
    std::string_view read(bytes, static_cast<std::size_t>(got));
    if (Dropping) {
      const std::size_t end = read.find('\n');
      if (end == std::string_view::npos) return;
      Dropping = false;
      read.remove_prefix(end + 1);
    }
    Pending.append(read);
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // A closed or unreadable input ends like an empty one.
    AtEnd = true;
  }
}

bool TLineInput::DeliverOne() {
  if (!OnLine || Waiting || EndReported) return false;
  const std::size_t newline = Pending.find('\n');
  const bool complete = newline != std::string::npos || AtEnd;
  std::size_t length = std::min(newline, Pending.size());
  if (length > 0 && Pending[length - 1] == '\r') --length;
  // Unfinished, it may still be a line of the longest length and a CR LF end.
  if (complete ? length > LongestLine : Pending.size() > LongestLine + 1) {
    Dropping = newline == std::string::npos && !AtEnd;
    Pending.erase(0, newline == std::string::npos ? Pending.size() : newline + 1);
    if (OnTooLong) OnTooLong();
    return true;
  }
  if (newline == std::string::npos) {
    if (!AtEnd) return false;
    if (Pending.empty()) {
      EndReported = true;
      if (OnEnd) OnEnd();
      return true;
    }
  }
  std::string line = Pending.substr(0, newline);
  Pending.erase(0, newline == std::string::npos ? newline : newline + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Held from the start of the call, so that a Resume inside OnLine wins over
  // the false it then returns.
  Waiting = true;
  if (OnLine(line)) Waiting = false;
  return true;
}
