// The whole calibration file as the meter finds it in the current directory.
// The first byte of an input picks the spelling of the file's name (each bit
// the case of one letter), the rest is the file. Whatever it holds:
// - it is found, and reading it leaves it as it was;
// - either all four values are finite numbers, which a save writes back under
//   the same name and a second load reads again as themselves, with the rate
//   and the channel points,
// - or it is no calibration: all values 0 and a notice of one printable line.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "calibration/CalibrationFile.h"

namespace {

namespace fs = std::filesystem;

// One directory for the whole run, removed when the run ends. In memory where
// the machine has it: every save syncs its file, which a disk makes slow.
struct TWorkDirectory {
  TWorkDirectory() {
    std::error_code failed;
    const fs::path base = fs::is_directory("/dev/shm", failed) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "brindavel-fuzz-cal-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    Path = pattern;
    fs::current_path(Path);
  }
  ~TWorkDirectory() {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(Path, ignored);
  }
  fs::path Path;
};

std::string NameSpelledBy(std::uint8_t bits) {
  std::string name = CalibrationFile::FileName;
  int letter = 0;
  for (char& c : name) {
    if (c < 'A' || (c > 'Z' && c < 'a') || c > 'z') continue;
    const bool upper = (bits >> (letter++ % 8)) & 1;
    c = upper ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
  }
  return name;
}

std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool SameValues(const CalibrationValues& a, const CalibrationValues& b) {
  auto close = [](double x, double y) { return std::abs(x - y) <= std::abs(x) * 1e-14; };
  if (a.Rate != b.Rate || a.ChannelTable.size() != b.ChannelTable.size()) return false;
  for (std::size_t i = 0; i < a.ChannelTable.size(); ++i)
    if (!close(a.ChannelTable[i].Hertz, b.ChannelTable[i].Hertz) ||
        !close(a.ChannelTable[i].Error, b.ChannelTable[i].Error))
      return false;
  return close(a.OpenRp, b.OpenRp) && close(a.ShortRs, b.ShortRs) &&
         close(a.StrayCapacitance, b.StrayCapacitance) &&
         close(a.StrayInductance, b.StrayInductance);
}

bool OneShownLine(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

void Check(const std::string& name, const std::string& bytes, char separator) {
  const auto loaded = CalibrationFile::Load(separator, nullptr);
  if (!loaded) std::abort();
  if (Read(name) != bytes) std::abort();
  const CalibrationValues& v = loaded->Values;
  if (!loaded->Calibrated) {
    if (v.OpenRp != 0 || v.ShortRs != 0 || v.StrayCapacitance != 0 || v.StrayInductance != 0)
      std::abort();
    if (!OneShownLine(loaded->Notice)) std::abort();
    return;
  }
  if (!loaded->Notice.empty()) std::abort();
  for (double x : {v.OpenRp, v.ShortRs, v.StrayCapacitance, v.StrayInductance})
    if (!std::isfinite(x)) std::abort();
  // A value at the very end of the range may round up past it in 15 digits;
  // such a save is refused and the file kept.
  if (!CalibrationFile::Save(v, separator, nullptr)) {
    if (Read(name) != bytes) std::abort();
    return;
  }
  const auto again = CalibrationFile::Load(separator, nullptr);
  if (!again || !again->Calibrated || !SameValues(v, again->Values)) std::abort();
  // Written back under the name it was found by, with nothing left beside it.
  if (std::distance(fs::directory_iterator("."), fs::directory_iterator()) != 1) std::abort();
  if (!fs::exists(name)) std::abort();
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TWorkDirectory work;
  if (size == 0) return 0;
  const std::string name = NameSpelledBy(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  std::ofstream(name, std::ios::binary) << bytes;
  for (char separator : {'.', ','}) Check(name, bytes, separator);
  return 0;
}
