#include "log/ReadingLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/ui/EscapedText.h"

namespace {

// A field as CSV wants it: quoted when it holds a separator, a quote or a
// line's end, quotes doubled.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Optional(const std::optional<double>& value) {
  return value ? TReadingLog::Number(*value) : std::string();
}

std::string Letter(char c) { return c == 0 ? std::string() : std::string(1, c); }

// Every column in the order of the file, each with its unit. A new column
// goes at the end, so that a log begun before it keeps its own columns.
constexpr const char* ColumnNames[] = {
    "time [ISO 8601]",
    "mode [R/C/L]",
    "frequency [Hz]",
    "reference [ohm]",
    "value [ohm/F/H]",
    "model [P/S]",
    "Rs [ohm]",
    "Xs [ohm]",
    "Rp [ohm]",
    "Cs [F]",
    "Cp [F]",
    "Ls [H]",
    "Lp [H]",
    "D [1]",
    "Q [1]",
    "phase [deg]",
    "abs Z [ohm]",
    "uncertainty [relative 2 sigma]",
    "Z uncertainty [relative 2 sigma]",
    "averaged [readings]",
    "level [ok/low/overflow]",
    "calibrated [yes/no]",
    "display [text]",
    "note [text]",
    // D near 0 and Rs near 0 are where a relative figure has no meaning.
    "Rs uncertainty [ohm 2 sigma]",
    "D uncertainty [absolute 2 sigma]",
    "Q uncertainty [relative 2 sigma]",
};

// The logs this meter has begun, by how many leading columns they have: all
// of them, and those from before the uncertainties of Rs, D and Q.
constexpr std::size_t KnownColumnCounts[] = {std::size(ColumnNames), std::size(ColumnNames) - 3};

std::string HeaderOf(std::size_t columns) {
  std::string header;
  for (std::size_t i = 0; i < columns; ++i)
    header += (i == 0 ? "" : ",") + std::string(ColumnNames[i]);
  return header;
}

// A stream holds this much for a slow reader; rows past it are left out.
constexpr std::size_t StreamBacklog = 64 * 1024;

// What an existing log starts with, without its line's end, read no further
// than a header can reach; nothing when the file is empty. endsLine tells
// whether its last byte ends a line.
std::optional<std::string> FirstLine(int fd, bool& endsLine) {
  endsLine = true;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size <= 0) return std::nullopt;
  char last = '\n';
  if (pread(fd, &last, 1, info.st_size - 1) == 1) endsLine = last == '\n';
  const std::size_t reach = TReadingLog::Header().size() + 2;
  std::string head(reach, '\0');
  const ssize_t n = pread(fd, head.data(), reach, 0);
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Standard output or error when the path leads to one that is a regular file:
// the log then writes through it, at its position, so that neither the
// display nor the log writes over the other.
int SharedStandardFile(const struct stat& named) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat standard {};
    if (fstat(fd, &standard) == 0 && S_ISREG(standard.st_mode) && standard.st_dev == named.st_dev &&
        standard.st_ino == named.st_ino)
      return fd;
  }
  return -1;
}

}  // namespace

const std::string& TReadingLog::Header() {
  static const std::string header = HeaderOf(std::size(ColumnNames));
  return header;
}

std::size_t TReadingLog::ColumnCount() { return std::size(ColumnNames); }

std::unique_ptr<TReadingLog> TReadingLog::Open(const std::string& path, std::string& error) {
  const auto cannot = [&](int code) {
    error = "cannot open " + EchoedText(path, PathEchoLimit) + ": " + std::strerror(code);
    return nullptr;
  };
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) {
    if (errno != ENOENT) return cannot(errno);
    // Made at the first row; whether it can be is found out now.
    if (access(Folder(path).c_str(), W_OK | X_OK) != 0) return cannot(errno);
    return std::make_unique<TReadingLog>(path, -1, false, Header() + "\n");
  }
  if (S_ISDIR(named.st_mode)) return cannot(EISDIR);
  if (const int standard = SharedStandardFile(named); standard >= 0) {
    const int fd = fcntl(standard, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return cannot(errno);
    return std::make_unique<TReadingLog>(path, fd, standard == STDOUT_FILENO, Header() + "\n");
  }
  if (S_ISREG(named.st_mode)) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot(errno);
    bool endsLine = true;
    const std::optional<std::string> first = FirstLine(fd, endsLine);
    close(fd);
    std::size_t columns = std::size(ColumnNames);
    if (first) {
      const auto known = std::ranges::find_if(
          KnownColumnCounts, [&](std::size_t count) { return *first == HeaderOf(count); });
      if (known == std::end(KnownColumnCounts)) {
        error = EchoedText(path, PathEchoLimit) +
                " is not a log of this meter (its first line is not the header); give another file";
        return nullptr;
      }
      // A log begun by an earlier meter goes on in its own columns, so that
      // whatever reads it still finds every row alike.
      columns = *known;
    }
    if (access(path.c_str(), W_OK) != 0) return cannot(errno);
    // A row cut short by a crash stays as it is; the next one starts a line.
    return std::make_unique<TReadingLog>(path, -1, false,
                                         !first      ? Header() + "\n"
                                         : !endsLine ? "\n"
                                                     : "",
                                         columns);
  }
  // A pipe, a FIFO, a terminal or a device: write-only and without waiting,
  // opened now since that makes nothing. A FIFO nobody reads is refused.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO) {
    error = "cannot open " + EchoedText(path, PathEchoLimit) +
            ": nothing reads from it; start its reader first";
    return nullptr;
  }
  if (fd < 0) return cannot(errno);
  return std::make_unique<TReadingLog>(path, fd, false, Header() + "\n");
}

TReadingLog::TReadingLog(std::string path, int fd, bool sharesOutput, std::string start,
                         std::size_t columns)
    : FilePath(std::move(path)),
      Fd(fd),
      SharesOutput(sharesOutput),
      Pending(std::move(start)),
      Columns(columns) {}

TReadingLog::~TReadingLog() {
  if (Fd >= 0) {
    // A last chance for what the reader has not taken yet.
    if (Reason.empty()) Flush();
    if (!Pending.empty()) ++DroppedRows;
    close(Fd);
  }
  if (DroppedRows > 0 && Notices != nullptr) {
    std::fprintf(
        Notices, "brindavel: log: %ld row%s left out of %s: its reader did not take them in time\n",
        DroppedRows, DroppedRows == 1 ? "" : "s", EchoedText(FilePath, PathEchoLimit).c_str());
    std::fflush(Notices);
  }
}

bool TReadingLog::Write(const TLogRow& row) {
  if (!Reason.empty()) return false;
  if (Fd < 0) {
    Fd = open(FilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
              0666);
    if (Fd < 0) {
      Reason = std::strerror(errno);
      return false;
    }
  }
  const std::string line = Line(row, Columns) + "\n";
  // A reader that lags keeps the rows it has not taken; past that, a row is
  // left out whole rather than the meter waiting for it.
  if (Pending.size() + line.size() <= StreamBacklog || Pending.empty())
    Pending += line;
  else
    ++DroppedRows;
  return Flush();
}

bool TReadingLog::Flush() {
  if (SharesOutput) std::fflush(stdout);
  // A reader that goes away ends the log, not the run: the broken pipe's
  // signal, which ends the program when its display is lost, is held back
  // and taken here.
  sigset_t brokenPipe, previous, pending;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  std::size_t written = 0;
  int failure = 0;
  while (written < Pending.size()) {
    const ssize_t n = write(Fd, Pending.data() + written, Pending.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (failure == EPIPE && !alreadyPending) {
    const timespec now{};
    sigtimedwait(&brokenPipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (failure != 0) {
    Reason = failure == EPIPE ? "its reader went away" : std::strerror(failure);
    Pending.clear();
    return false;
  }
  Pending.erase(0, written);
  return true;
}

std::string TReadingLog::Number(double value) {
  std::array<char, 32> digits{};
  const auto [end, failed] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return failed == std::errc{} ? std::string(digits.data(), end) : std::string();
}

std::string TReadingLog::IsoTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  auto seconds = duration_cast<std::chrono::seconds>(since);
  auto millis = duration_cast<milliseconds>(since - seconds).count();
  if (millis < 0) {
    millis += 1000;
    seconds -= std::chrono::seconds(1);
  }
  const auto whole = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&whole, &local);
  std::array<char, 40> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  std::array<char, 48> tail{};
  std::snprintf(tail.data(), tail.size(), ".%03d%c%02ld:%02ld", static_cast<int>(millis),
                offset < 0 ? '-' : '+', hours, minutes);
  return std::string(text.data(), length) + tail.data();
}

std::string TReadingLog::Line(const TLogRow& row) { return Line(row, std::size(ColumnNames)); }

std::string TReadingLog::Line(const TLogRow& row, std::size_t columns) {
  std::string line = IsoTime(row.Time);
  // Many tones at once have no one frequency.
  const std::string hertz = std::isfinite(row.Frequency) ? Number(row.Frequency) : std::string();
  const std::string fields[] = {Letter(row.Mode),
                                hertz,
                                Number(row.Reference),
                                Optional(row.Value),
                                Letter(row.Model),
                                Optional(row.Rs),
                                Optional(row.Xs),
                                Optional(row.Rp),
                                Optional(row.Cs),
                                Optional(row.Cp),
                                Optional(row.Ls),
                                Optional(row.Lp),
                                Optional(row.D),
                                Optional(row.Q),
                                Optional(row.PhaseDegrees),
                                Optional(row.AbsZ),
                                Optional(row.Uncertainty),
                                Optional(row.ZUncertainty),
                                row.Averaged ? std::to_string(*row.Averaged) : std::string(),
                                std::string(row.Level),
                                std::string(row.Calibrated ? "yes" : "no"),
                                Field(row.Display),
                                Field(row.Note),
                                Optional(row.RsUncertainty),
                                Optional(row.DUncertainty),
                                Optional(row.QUncertainty)};
  static_assert(std::size(fields) + 1 == std::size(ColumnNames), "a field for every column");
  for (std::size_t i = 0; i + 1 < columns && i < std::size(fields); ++i) line += "," + fields[i];
  return line;
}

TLogRow LogRowOf(const TMeterStep& step, const TMeterState& s, double frequency,
                 std::string display, const std::string& playbackFault) {
  const bool reading = step.HasReading();
  const TReading& r = step.Reading;
  TLogRow row;
  row.Mode = s.Mode;
  row.Frequency = frequency;
  row.Reference = s.ReferenceResistance;
  if (reading) row.Level = r.LevelLow ? "low" : r.LevelOverflow ? "overflow" : "ok";
  row.Calibrated = s.Calibrated;
  if (reading && r.Valid) {
    row.Value = r.Value;
    row.Model = r.Model;
    const auto finite = [](double v) {
      return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    };
    row.Rs = finite(r.Rs);
    row.Xs = finite(r.Xs);
    row.Rp = finite(r.Rp);
    row.Cs = finite(r.Cs);
    row.Cp = finite(r.Cp);
    row.Ls = finite(r.Ls);
    row.Lp = finite(r.Lp);
    row.D = finite(r.D);
    row.Q = finite(r.Q);
    row.PhaseDegrees = finite(r.PhaseDegrees);
    row.AbsZ = finite(r.AbsZ);
    row.Uncertainty = finite(r.Uncertainty);
    row.ZUncertainty = finite(r.ZUncertainty);
    if (r.Averaged > 0) row.Averaged = r.Averaged;
    // The loss's figures only beside a loss that is logged: an uncertainty
    // without a bound is none.
    if (row.Rs) row.RsUncertainty = finite(r.RsUncertainty);
    if (row.D) row.DUncertainty = finite(r.DUncertainty);
    if (row.Q && *row.Q != 0.0) row.QUncertainty = finite(r.QUncertainty / *row.Q);
  }
  row.Display = std::move(display);
  if (!s.SoundcardOk) {
    row.Note = playbackFault;
  } else if (step.SamplesForOthers) {
    // Many tones play at once: no one frequency is the tone, and the sweep
    // reads the buffer, not the meter.
    row.Frequency = std::numeric_limits<double>::quiet_NaN();
    row.Note = "multitone sweep";
  } else if (reading && !r.Valid) {
    row.Note = std::string(r.Reason);
  }
  return row;
}
