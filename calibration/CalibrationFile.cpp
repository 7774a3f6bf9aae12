/*
 * Finds, reads and saves the calibration, a text file in the current directory. Load reads its
 * bytes through CalibrationDisk and hands them to ReadValues, which takes lines from TLines: four
 * bare numbers first, then lines that begin with a word, where "calibration" starts the next set
 * of values. Save writes the same layout, so the order of the fields must match on both sides, and
 * both must be given the same decimal separator. SaveOver saves only if the file is still as the
 * caller found it earlier.
 */
#include "calibration/CalibrationFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>

#include "calibration/CalibrationDisk.h"
#include "units/NumberText.h"

namespace CalibrationFile {

namespace {

// The end-of-text mark of DOS text files; TLines drops it and whatever follows.
constexpr char CtrlZ = 26;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtold follows the program's locale; the file's grammar is checked here
// and the number converted in the C locale after the separator is swapped.
long double ConvertInC(const std::string& text) {
  // Made once, at the first call, and kept for the life of the process.
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  return strtold_l(text.c_str(), nullptr, c);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A line as the notice shows it: short, and nothing that moves the terminal.
std::string Shown(std::string_view line) {
  constexpr std::size_t Longest = 40;
  std::string shown;
  for (const char c : line.substr(0, Longest)) {
    // Compared as unsigned, since a byte from 0x80 up may be negative as a char and would count as
    // a control character. Such bytes pass unchanged, while a tab shows as \x09.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') {
      std::array<char, 8> code{};
      std::snprintf(code.data(), code.size(), "\\x%02x", byte);
      shown += code.data();
    } else {
      shown += c;
    }
  }
  if (line.size() > Longest) shown += "...";
  return '"' + shown + '"';
}

// The file's lines one by one, whatever ends them, with their numbers.
class TLines {
 public:
  // Rest is a view into read.Bytes, so the TRead must outlive this object and every line it hands
  // out.
  TLines(const CalibrationDisk::TRead& read) {
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    Rest = read.Bytes;
    if (Rest.starts_with(ByteOrderMark)) Rest.remove_prefix(ByteOrderMark.size());
    if (const auto end = Rest.find(CtrlZ); end != std::string_view::npos)
      Rest = Rest.substr(0, end);
    // Ended says that the end of Rest is the true end of the text. It is false only for a cut file
    // without Ctrl-Z, whose last piece may be half a line.
    Ended = read.Bytes.find(CtrlZ) != std::string::npos || !read.Cut;
  }
  // A cut text never counts as ended, even with Rest empty, so that the caller goes on to Next and
  // learns there that the line is incomplete.
  bool AtEnd() const { return Rest.empty() && Ended; }
  // The next line; nothing when it goes on past what was read.
  std::optional<std::string_view> Next() {
    // Counted even when the line turns out incomplete, so Number is the line last asked for.
    ++Number;
    const auto lineEnd = Rest.find_first_of("\r\n");
    if (lineEnd == std::string_view::npos && !Ended) return std::nullopt;
    const std::string_view line = Rest.substr(0, lineEnd);
    // Only the line itself goes here; its ending goes next. CR LF counts as one ending and a lone
    // CR or LF as one too, so the line numbers agree whichever the file uses.
    Rest.remove_prefix(line.size());
    if (Rest.starts_with("\r\n"))
      Rest.remove_prefix(2);
    else if (!Rest.empty())
      Rest.remove_prefix(1);
    return line;
  }
  int Number = 0;

 private:
  std::string_view Rest;
  bool Ended = false;
};

// The four values of one calibration; an empty text when they read, else why not.
std::string ReadStrays(const std::string& name, TLines& lines, char decimalSeparator,
                       CalibrationValues& values) {
  // The order of the lines in the file, the same as Save writes them.
  double* fields[] = {&values.OpenRp, &values.ShortRs, &values.StrayCapacitance,
                      &values.StrayInductance};
  for (double* field : fields) {
    // Number still counts the lines already taken, so the one about to be read is one further.
    const std::string where = name + " line " + std::to_string(lines.Number + 1);
    if (lines.AtEnd()) return where + " is missing";
    const auto line = lines.Next();
    if (!line) return where + " is too long";
    const auto value = ParseNumber(TrimBlanks(*line), decimalSeparator);
    // The finite check refuses a well-formed number too large for a double, such as 1e999.
    if (!value || !std::isfinite(*value)) return where + " is not a number: " + Shown(*line);
    *field = *value;
  }
  return {};
}

// "G Rs C L": the standard errors of the four values, none negative.
bool ReadErrors(std::string_view text, char decimalSeparator, CalibrationValues& values) {
  // The fields are filled as the words are read, so a false return can leave some of them changed;
  // ReadValues then drops the whole calibration.
  double* fields[] = {&values.OpenConductanceError, &values.ShortRsError,
                      &values.StrayCapacitanceError, &values.StrayInductanceError};
  for (double* field : fields) {
    // Without a blank the word runs to the end of the text. With fewer than four words it comes
    // out empty, which ParseNumber refuses.
    const std::string_view number = text.substr(0, text.find_first_of(" \t"));
    const auto value = ParseNumber(number, decimalSeparator);
    if (!value || !std::isfinite(*value) || *value < 0.0) return false;
    *field = *value;
    text = TrimBlanks(text.substr(number.size()));
  }
  // Anything left is a fifth word, which makes the line invalid.
  return text.empty();
}

// "980 re im 11025 re im error": the through step's channel ratio at its two
// frequencies, and its standard error.
bool ReadThrough(std::string_view text, char decimalSeparator, CalibrationValues& values) {
  // Collected here first, so `values` stays untouched unless the whole line is valid.
  std::array<double, 7> numbers{};
  for (double& number : numbers) {
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    const auto value = ParseNumber(word, decimalSeparator);
    if (!value || !std::isfinite(*value)) return false;
    number = *value;
    text = TrimBlanks(text.substr(word.size()));
  }
  // Needs exactly seven numbers: a positive low frequency, a high one above it and an error that
  // is not negative.
  if (!text.empty() || !(numbers[0] > 0.0) || !(numbers[3] > numbers[0]) || numbers[6] < 0.0)
    return false;
  const std::complex<double> low{numbers[1], numbers[2]}, high{numbers[4], numbers[5]};
  if (low == 0.0 || high == 0.0) return false;
  values.ChannelLowHz = numbers[0];
  values.ChannelLow = low;
  values.ChannelHighHz = numbers[3];
  values.ChannelHigh = high;
  values.ChannelError = numbers[6];
  return true;
}

// "rate 96000": the frames per second the calibration was made at.
bool ReadRate(std::string_view text, char decimalSeparator, CalibrationValues& values) {
  constexpr double HighestRate = 1e7;
  const auto rate = ParseNumber(text, decimalSeparator);
  // The upper bound keeps the cast to 32 bits in range, and a fraction such as 44100.5 is refused
  // rather than rounded.
  if (!rate || !(*rate >= 1.0 && *rate <= HighestRate) || std::floor(*rate) != *rate) return false;
  values.Rate = static_cast<std::int32_t>(*rate);
  return true;
}

// "channel 1000 re im error": the channels at one frequency of a through
// sweep, above the one before.
bool ReadChannelPoint(std::string_view text, char decimalSeparator, CalibrationValues& values) {
  std::array<double, 4> numbers{};
  for (double& number : numbers) {
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    const auto value = ParseNumber(word, decimalSeparator);
    if (!value) return false;
    number = *value;
    text = TrimBlanks(text.substr(word.size()));
  }
  if (!text.empty()) return false;
  TChannelTable& table = values.ChannelTable;
  // The point is added first because ValidChannelTable judges it together with those before it. If
  // the table is then invalid the point is taken off again, which restores the old table.
  table.push_back({numbers[0], {numbers[1], numbers[2]}, numbers[3]});
  if (ValidChannelTable(table)) return true;
  table.pop_back();
  return false;
}

// The lines of words after a calibration's four values, up to the start of
// the next one (true) or the end (false). Words a later meter writes are
// passed over; a reference that is no resistance is why not, in `why`.
bool ReadWords(const std::string& name, TLines& lines, char decimalSeparator,
               CalibrationValues& values, std::string& why) {
  // False with `why` still empty means the text simply ended; a bad line also returns false but
  // fills `why`. The caller has to look at both.
  while (!lines.AtEnd()) {
    const auto line = lines.Next();
    // A line cut off by the read limit ends the words without an error, and what was read before
    // it stands.
    if (!line) return false;
    const std::string_view text = TrimBlanks(*line);
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    // The word's line is used up here, so the next ReadStrays begins at the first of the four
    // numbers.
    if (word == "calibration") return true;
    if (word == "standard-errors") {
      if (!ReadErrors(TrimBlanks(text.substr(word.size())), decimalSeparator, values)) {
        why = name + " line " + std::to_string(lines.Number) +
              " is not four standard errors: " + Shown(*line);
        return false;
      }
      continue;
    }
    if (word == "through") {
      if (!ReadThrough(TrimBlanks(text.substr(word.size())), decimalSeparator, values)) {
        why = name + " line " + std::to_string(lines.Number) +
              " is not a through step: " + Shown(*line);
        return false;
      }
      continue;
    }
    if (word == "rate" || word == "channel") {
      const std::string_view rest = TrimBlanks(text.substr(word.size()));
      const bool rate = word == "rate";
      if (rate ? !ReadRate(rest, decimalSeparator, values)
               : !ReadChannelPoint(rest, decimalSeparator, values)) {
        why = name + " line " + std::to_string(lines.Number) +
              (rate ? " is not a rate: " : " is not a channel point: ") + Shown(*line);
        return false;
      }
      continue;
    }
    // Blank lines come this way too, as their word is empty.
    if (word != "reference") continue;
    const auto ohms = ParseNumber(TrimBlanks(text.substr(word.size())), decimalSeparator);
    // Zero is refused because a Reference of 0 means that none was named.
    if (!ohms || !std::isfinite(*ohms) || !(*ohms > 0.0)) {
      why = name + " line " + std::to_string(lines.Number) + " is not a reference: " + Shown(*line);
      return false;
    }
    values.Reference = *ohms;
  }
  return false;
}

CalibrationLoad ReadValues(const std::string& name, const CalibrationDisk::TRead& read,
                           char decimalSeparator) {
  // The first calibration decides: if it is bad, nothing is calibrated. A bad one further on only
  // ends the list, and those before it are kept along with a notice.
  TLines lines(read);
  CalibrationLoad result;
  CalibrationValues first;
  std::string why = ReadStrays(name, lines, decimalSeparator, first);
  bool more = why.empty() && ReadWords(name, lines, decimalSeparator, first, why);
  if (!why.empty()) {
    result.Notice = why + "; not calibrated";
    return result;
  }
  result.Values = first;
  result.Set.push_back(first);
  result.Calibrated = true;
  while (more) {
    CalibrationValues next;
    why = ReadStrays(name, lines, decimalSeparator, next);
    more = why.empty() && ReadWords(name, lines, decimalSeparator, next, why);
    // Only the first calibration may go without a reference.
    if (why.empty() && next.Reference == 0.0)
      why = name + " line " + std::to_string(lines.Number) + ": a calibration names no reference";
    if (!why.empty()) {
      result.Notice = why + "; the calibrations from there on are left out";
      return result;
    }
    // The first kept for a reference is the newest.
    if (CalibrationFor(result.Set, next.Reference, next.Rate) == nullptr)
      result.Set.push_back(next);
  }
  return result;
}

}  // namespace

std::string FormatNumber(double value, char decimalSeparator) {
  return GeneralText(value, 15, std::string_view(&decimalSeparator, 1));
}

// Copies the accepted characters into `c` with '.' as the separator and converts that copy. With a
// comma as separator, " -1,5E3 " becomes "-1.5e3", which is -1500. Words such as "inf" or "nan"
// and hexadecimal forms, which strtold would accept, never reach it.
std::optional<double> ParseNumber(std::string_view text, char decimalSeparator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string c;
  if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
  bool digits = false;
  bool separator = false;
  for (; i < n; ++i) {
    if (IsDigit(text[i])) {
      digits = true;
      c += text[i];
    } else if (text[i] == decimalSeparator && !separator) {
      separator = true;
      c += '.';
    } else {
      break;
    }
  }
  // One digit on either side of the separator is enough: with a comma, ",5" and "5," pass and ","
  // alone does not.
  if (!digits) return std::nullopt;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    c += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
    bool exponentDigits = false;
    for (; i < n && IsDigit(text[i]); ++i) {
      exponentDigits = true;
      c += text[i];
    }
    // strtold would read "1e" as 1 and ignore the rest; here it is no number.
    if (!exponentDigits) return std::nullopt;
  }
  while (i < n && text[i] == ' ') ++i;
  // Whatever stopped the scan early is still there, such as the second separator in "1,2,3".
  if (i != n) return std::nullopt;
  return static_cast<double>(ConvertInC(c));
}

std::optional<std::string> Find() {
  DIR* dir = opendir(".");
  // A directory that cannot be opened gives the same answer as one without the file.
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, FileName) != 0) continue;
    // A symlink whose target does not exist yet still names the file: a save
    // writes through it.
    struct stat link {
    }, info{};
    if (lstat(entry->d_name, &link) != 0) continue;
    // stat fails for a link without a target, which therefore stays a candidate. Only directories
    // are passed over: a FIFO or a device is still found, and ReadBounded then reports it as not
    // regular.
    if (stat(entry->d_name, &info) == 0 && S_ISDIR(info.st_mode)) continue;
    // The exact spelling wins when several differ only in case.
    if (!found || std::string_view(entry->d_name) == FileName) found = entry->d_name;
  }
  closedir(dir);
  return found;
}

// Nothing is returned only when there is no file. One that is there but cannot be used gives a
// result with a Notice and Calibrated not set by ReadValues.
std::optional<CalibrationLoad> Load(char decimalSeparator, std::FILE* notices) {
  const auto name = Find();
  // Done before the check for a file, since a first save that was killed leaves a temporary and no
  // file beside it.
  CalibrationDisk::RemoveStaleTemporaries(CalibrationDisk::SaveTarget(name.value_or(FileName)));
  if (!name) return std::nullopt;

  const CalibrationDisk::TRead read = CalibrationDisk::ReadBounded(*name);
  CalibrationLoad result;
  switch (read.Kind) {
    case CalibrationDisk::TRead::TKind::rkMissing:
      // The file can vanish between Find and the read.
      return std::nullopt;
    case CalibrationDisk::TRead::TKind::rkNotRegular:
      result.Notice = *name + ": not a calibration file (" + read.Reason + ")";
      break;
    case CalibrationDisk::TRead::TKind::rkFailed:
      result.Notice = *name + ": cannot be read: " + read.Reason;
      break;
    case CalibrationDisk::TRead::TKind::rkRead:
      result = ReadValues(*name, read, decimalSeparator);
      break;
  }
  // Set after the switch, because ReadValues replaces the whole result. It is filled for a file
  // that could not be read as well, then with empty bytes, just as OnDisk reports it.
  result.Found = {true, read.Bytes};
  if (notices != nullptr && !result.Notice.empty()) {
    std::fprintf(notices, "brindavel: %s\n", result.Notice.c_str());
    std::fflush(notices);
  }
  return result;
}

// The whole text is built in memory first, so a value that cannot be written leaves the file on
// disk untouched.
bool Save(const TCalibrationSet& set, char decimalSeparator, std::FILE* notices) {
  const std::string name = Find().value_or(FileName);
  std::string content;
  bool readsBack = true;
  const auto add = [&](double v) {
    const std::string text = FormatNumber(v, decimalSeparator);
    // Each number is read back with the parser that Load uses. One failure, such as an infinite
    // value, keeps readsBack false for the rest of the save.
    const auto back = ParseNumber(text, decimalSeparator);
    readsBack = readsBack && back && std::isfinite(*back);
    content += text;
    content += "\r\n";
  };
  for (const CalibrationValues& values : set) {
    // The address tells the first element from the others, so the word stands between calibrations
    // and not before the first.
    if (&values != &set.front()) content += "calibration\r\n";
    for (double v :
         {values.OpenRp, values.ShortRs, values.StrayCapacitance, values.StrayInductance})
      add(v);
    if (values.Reference != 0.0) {
      content += "reference ";
      add(values.Reference);
    }
    // Without the line a file means the rate the meter always recorded at, so
    // files made at it stay as older meters wrote them.
    if (values.Rate != UnnamedCalibrationRate) {
      content += "rate ";
      add(values.Rate);
    }
    const double errors[] = {values.OpenConductanceError, values.ShortRsError,
                             values.StrayCapacitanceError, values.StrayInductanceError};
    // Written only if at least one error is not zero, and then all four, because ReadErrors needs
    // each in its place.
    if (std::ranges::any_of(errors, [](double e) { return e != 0.0; })) {
      content += "standard-errors";
      for (const double e : errors) {
        content += ' ';
        add(e);
        // `add` ends each number with CR LF; the two characters are taken off so that the numbers
        // stay on one line.
        content.pop_back();
        content.pop_back();
      }
      content += "\r\n";
    }
    // A low frequency above zero marks a through step as present, and ReadThrough accepts no
    // other.
    if (values.ChannelLowHz > 0.0) {
      content += "through";
      for (const double v :
           {values.ChannelLowHz, values.ChannelLow.real(), values.ChannelLow.imag(),
            values.ChannelHighHz, values.ChannelHigh.real(), values.ChannelHigh.imag(),
            values.ChannelError}) {
        content += ' ';
        add(v);
        content.pop_back();
        content.pop_back();
      }
      content += "\r\n";
    }
    // One line a point, in the table's order, since ReadChannelPoint checks the table again after
    // each line.
    for (const TChannelPoint& p : values.ChannelTable) {
      content += "channel";
      for (const double v : {p.Hertz, p.Ratio.real(), p.Ratio.imag(), p.Error}) {
        content += ' ';
        add(v);
        content.pop_back();
        content.pop_back();
      }
      content += "\r\n";
    }
  }
  const std::string failure =
      readsBack ? CalibrationDisk::Replace(CalibrationDisk::SaveTarget(name), content)
                : "a value is not a finite number";
  if (failure.empty()) return true;
  if (notices != nullptr) {
    std::fprintf(notices, "brindavel: %s not saved: %s\n", name.c_str(), failure.c_str());
    std::fflush(notices);
  }
  return false;
}

bool Save(const CalibrationValues& values, char decimalSeparator, std::FILE* notices) {
  return Save(TCalibrationSet{values}, decimalSeparator, notices);
}

CalibrationOnDisk OnDisk() {
  const auto name = Find();
  if (!name) return {};
  CalibrationDisk::TRead read = CalibrationDisk::ReadBounded(*name);
  if (read.Kind == CalibrationDisk::TRead::TKind::rkMissing) return {};
  // A file that is there but could not be read counts as present with empty bytes.
  return {true, std::move(read.Bytes)};
}

TSaveResult SaveOver(const CalibrationOnDisk& found, const TCalibrationSet& set,
                     char decimalSeparator, std::FILE* notices) {
  // The file is read afresh and compared with what the caller found earlier. On a difference
  // nothing is written, and the result is srNewerKept rather than srFailed, so the caller can tell
  // the two apart.
  if (OnDisk() != found) {
    if (notices != nullptr) {
      std::fprintf(notices,
                   "brindavel: %s not saved: another meter saved its calibration there since "
                   "this one started; that one is kept\n",
                   Find().value_or(FileName).c_str());
      std::fflush(notices);
    }
    return TSaveResult::srNewerKept;
  }
  return Save(set, decimalSeparator, notices) ? TSaveResult::srSaved : TSaveResult::srFailed;
}

}  // namespace CalibrationFile
