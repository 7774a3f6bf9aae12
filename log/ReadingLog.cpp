#include "log/ReadingLog.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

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

// What an existing log starts with, without its line's end, read no further
// than a header can reach; nothing when the file is empty. endsLine tells
// whether its last byte ends a line.
std::optional<std::string> FirstLine(std::FILE* file, bool& endsLine) {
  endsLine = true;
  if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file);
  if (size <= 0) return std::nullopt;
  if (std::fseek(file, size - 1, SEEK_SET) == 0) endsLine = std::fgetc(file) == '\n';
  std::rewind(file);
  std::string line;
  const std::size_t reach = TReadingLog::Header().size() + 2;
  for (int c; line.size() < reach && (c = std::fgetc(file)) != EOF && c != '\n';)
    line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Only a regular file is read back; a terminal, a pipe or a device (a log on
// /dev/stdout) is written as a new log, and reading one could block or never end.
bool IsRegularFile(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const std::string& TReadingLog::Header() {
  static const std::string header =
      "time [ISO 8601],mode [R/C/L],frequency [Hz],reference [ohm],value [ohm/F/H],model [P/S],Rs "
      "[ohm],"
      "Xs [ohm],Rp [ohm],Cs [F],Cp [F],Ls [H],Lp [H],D [1],Q [1],phase [deg],abs Z [ohm],"
      "uncertainty [relative 2 sigma],Z uncertainty [relative 2 sigma],averaged [readings],"
      "level [ok/low/overflow],calibrated [yes/no],display [text],"
      "note [text]";
  return header;
}

std::unique_ptr<TReadingLog> TReadingLog::Open(const std::string& path, std::string& error) {
  TFile file(std::fopen(path.c_str(), "a+"));
  if (!file) {
    error = "cannot open " + EchoedText(path, PathEchoLimit) + ": " + std::strerror(errno);
    return nullptr;
  }
  bool endsLine = true;
  const std::optional<std::string> first =
      IsRegularFile(file.get()) ? FirstLine(file.get(), endsLine) : std::nullopt;
  // Reading and then writing needs a positioning call between them.
  std::fseek(file.get(), 0, SEEK_END);
  if (first && *first != Header()) {
    error = EchoedText(path, PathEchoLimit) +
            " is not a log of this meter (its first line is not the header); give another file";
    return nullptr;
  }
  std::string start;
  if (!first) start = Header() + "\n";
  // A row cut short by a crash stays as it is; the next one starts a line.
  if (first && !endsLine) start = "\n";
  if (!start.empty() && (std::fputs(start.c_str(), file.get()) < 0 || std::fflush(file.get()))) {
    error = "cannot write to " + EchoedText(path, PathEchoLimit) + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TReadingLog>(path, std::move(file));
}

bool TReadingLog::Write(const TLogRow& row) {
  const std::string line = Line(row) + "\n";
  return std::fputs(line.c_str(), File.get()) >= 0 && std::fflush(File.get()) == 0;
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
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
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

std::string TReadingLog::Line(const TLogRow& row) {
  std::string line = IsoTime(row.Time);
  for (const std::string& field : {Letter(row.Mode),
                                   Number(row.Frequency),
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
                                   Field(row.Note)})
    line += "," + field;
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
  }
  row.Display = std::move(display);
  if (!s.SoundcardOk)
    row.Note = playbackFault;
  else if (reading && !r.Valid)
    row.Note = std::string(r.Reason);
  return row;
}
