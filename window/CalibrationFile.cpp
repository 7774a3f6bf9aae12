/*
 * Finds, reads and rewrites the small text file with the four lead values. Load and Save both ask
 * Find for the name, so a save replaces the file a load would read, whatever its spelling.
 * FormatNumber and ParseNumber are the two directions of one line and need the same decimal
 * separator for a value to come back. The values are told apart by position alone, so Load's field
 * array and Save's list must keep the same order.
 */
#include "window/CalibrationFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/NumberText.h"

namespace CalibrationFile {

namespace {

constexpr char CtrlZ = 26;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtold follows the program's locale; the file's grammar is checked here
// and the number converted in the C locale after the separator is swapped.
long double ConvertInC(const std::string& text) {
  // Made on the first call and kept for the life of the program.
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  return strtold_l(text.c_str(), nullptr, c);
}

}  // namespace

std::string FormatNumber(double value, char decimalSeparator) {
  return GeneralText(value, 15, std::string_view(&decimalSeparator, 1));
}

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
    if (!exponentDigits) return std::nullopt;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;
  return static_cast<double>(ConvertInC(c));
}

std::optional<std::string> Find() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, FileName) != 0) continue;
    struct stat info {};
    if (stat(entry->d_name, &info) == 0 && !S_ISDIR(info.st_mode)) {
      // The exact spelling wins when several differ only in case.
      if (!found || std::string_view(entry->d_name) == FileName) found = entry->d_name;
    }
  }
  closedir(dir);
  return found;
}

std::optional<CalibrationLoad> Load(char decimalSeparator) {
  const auto name = Find();
  if (!name) return std::nullopt;

  CalibrationLoad result;
  std::FILE* file = std::fopen(name->c_str(), "rb");
  bool ioError = file == nullptr;
  // Without an open file no line is read: all four come back empty, convert to nothing and give 0.
  bool ended = ioError;

  auto readLine = [&]() {
    std::string line;
    while (!ended) {
      const int c = std::fgetc(file);
      if (c == EOF) {
        ioError = ioError || std::ferror(file) != 0;
        ended = true;
      } else if (c == CtrlZ) {
        ended = true;
      } else if (c == '\r') {
        // A line ends at CR, with or without an LF after it. An LF alone stays in the line, and
        // ParseNumber then refuses that line.
        const int next = std::fgetc(file);
        if (next != '\n' && next != EOF) std::ungetc(next, file);
        break;
      } else {
        line += static_cast<char>(c);
      }
    }
    return line;
  };

  double* fields[] = {&result.Values.OpenRp, &result.Values.ShortRs,
                      &result.Values.StrayCapacitance, &result.Values.StrayInductance};
  for (double* field : fields) {
    *field = ParseNumber(readLine(), decimalSeparator).value_or(0.0);
  }
  if (file != nullptr && std::fclose(file) != 0) ioError = true;
  result.Calibrated = !ioError;
  return result;
}

bool Save(const CalibrationValues& values, char decimalSeparator) {
  const std::string target = Find().value_or(FileName);
  std::string content;
  for (double v :
       {values.OpenRp, values.ShortRs, values.StrayCapacitance, values.StrayInductance}) {
    content += FormatNumber(v, decimalSeparator);
    content += "\r\n";
  }

  // In the same directory, so the rename stays within one file system and swaps the file in one
  // step. mkstemp fills in the X's in place.
  std::string temporary = "." + target + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // The new file keeps the permissions the user gave the old one.
  struct stat old {};
  const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  // mkstemp creates the file for its owner alone, so the mode has to be set here.
  bool ok = fchmod(fd, mode) == 0;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave an incomplete
  // file under the target name.
  ok = ok && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even after an earlier
  // failure.
  ok = (close(fd) == 0) && ok;
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace CalibrationFile
