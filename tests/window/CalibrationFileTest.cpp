/*
 * Checks the calibration file from single numbers up to whole files on disk. FormatNumber and
 * ParseNumber are tested as plain functions with an explicit decimal separator. Load and Save take
 * no path and work in the current directory, so those tests use a fixture that moves the process
 * into a fresh directory and back. Files are written and compared byte by byte, because line ends
 * and control characters matter to the reader.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "window/CalibrationFile.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a directory of its own: the file lives in the current one.
class CalibrationFileOnDisk : public ::testing::Test {
 protected:
  // The old directory is noted before anything can fail. If no directory can be made, the
  // assertion returns before the move and the test body does not run, so nothing is written where
  // the tests were started.
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "brindavel-cal-XXXXXX").string();
    // mkdtemp puts the final name into the buffer it is given, so pattern must be a writable
    // string and is read again afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  // The process leaves the directory before it is removed; otherwise the next SetUp would ask for
  // a current directory that no longer exists.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // Binary mode keeps "\r\n" and "\x1a" as given. The temporary stream closes at the end of the
  // statement, so the bytes are in the file before a Load follows.
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, which then fails the comparison with
  // the expected bytes.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path previous_, dir_;
};

struct FormatCase {
  double Value;
  char Separator;
  const char* Text;
};

TEST(CalibrationNumber, IsWrittenInGeneralFormatWith15Digits) {
  const double inf = std::numeric_limits<double>::infinity();
  // The exponent form starts where fifteen digits no longer hold the integer part (1e15 needs
  // sixteen) or below 0.0001. The exponent has no plus sign and no padding zeros, unlike printf's
  // "1e-06".
  const FormatCase cases[] = {
      {100000, '.', "100000"},
      {0.5, '.', "0.5"},
      {0.5, ',', "0,5"},
      {2.5e-11, '.', "2.5E-11"},
      {1e-6, '.', "1E-6"},
      {1e15, '.', "1E15"},
      {999999999999999.0, '.', "999999999999999"},
      {9999999999999999.0, '.', "1E16"},
      {0.00015, '.', "0.00015"},
      {0.0001, '.', "0.0001"},
      {0.00009, '.', "9E-5"},
      {-3.25, '.', "-3.25"},
      {1.0 / 3.0, '.', "0.333333333333333"},
      {123456789012345.6, '.', "123456789012346"},
      {-1.5e300, '.', "-1.5E300"},
      {0.0, '.', "0"},
      {inf, '.', "INF"},
      {-inf, '.', "-INF"},
      {std::nan(""), '.', "NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalibrationFile::FormatNumber(c.Value, c.Separator), c.Text) << c.Value;
  }
}

TEST(CalibrationNumber, ReadsOnlyThePlainGrammar) {
  struct Case {
    const char* Text;
    char Separator;
    std::optional<double> Value;
  };
  // Spaces around the number are dropped but a tab is not, and just the separator passed in counts
  // as the decimal point. "INF" is refused although FormatNumber writes it, so a non-finite value
  // does not survive a round trip.
  const Case cases[] = {
      {"100000", '.', 100000}, {" 12.5 ", '.', 12.5},
      {"+1e3", '.', 1000},     {"-2.5E-11", '.', -2.5e-11},
      {"0,5", ',', 0.5},       {"5.", '.', 5},
      {"1,000.5", '.', {}},    {"0.5", ',', {}},
      {"", '.', {}},           {"\t1", '.', {}},
      {"1E", '.', {}},         {"INF", '.', {}},
      {"1.2.3", '.', {}},      {"-", '.', {}},
      {"1 2", '.', {}},        {"0x10", '.', {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalibrationFile::ParseNumber(c.Text, c.Separator), c.Value) << '"' << c.Text << '"';
  }
}

TEST(CalibrationNumber, EveryWrittenFiniteValueReadsBackExactly) {
  for (double v : {100000.0, 0.5, 2.5e-11, 1e-6, -0.4, 1.0 / 3.0, 6.02214076e23, 4.9e-324}) {
    const auto back = CalibrationFile::ParseNumber(CalibrationFile::FormatNumber(v, '.'), '.');
    ASSERT_TRUE(back.has_value()) << v;
    // Fifteen digits do not pin down every double: 1/3 comes back as 0.333333333333333, about
    // 3e-16 off, within the 3e-15 allowed. For 4.9e-324 the tolerance underflows to 0, so that
    // value must match exactly.
    EXPECT_NEAR(*back, v, std::abs(v) * 1e-14) << v;
  }
}

TEST_F(CalibrationFileOnDisk, LoadsTheFourValuesOfAGoodFile) {
  Write("Brindavel.cal", "100000\r\n0.5\r\n2.5E-11\r\n1E-6\r\n");
  const auto loaded = CalibrationFile::Load('.');
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Calibrated);
  EXPECT_EQ(loaded->Values.OpenRp, 100000);
  EXPECT_EQ(loaded->Values.ShortRs, 0.5);
  EXPECT_EQ(loaded->Values.StrayCapacitance, 2.5e-11);
  EXPECT_EQ(loaded->Values.StrayInductance, 1e-6);
}

TEST_F(CalibrationFileOnDisk, ShortOddAndBrokenFilesLoadWhatConverts) {
  struct Case {
    const char* Name;
    std::string Bytes;
    CalibrationValues Expected;
  };
  const Case cases[] = {
      {"two lines", "7\r\n8\r\n", {7, 8, 0, 0}},
      {"line feeds only make one line", "1\n2\n3\n4\n", {0, 0, 0, 0}},
      {"Ctrl-Z ends the input", "1\r\n2\x1a\r\n3\r\n4\r\n", {1, 2, 0, 0}},
      {"a bare carriage return ends a line", "1\r2\r3\r4", {1, 2, 3, 4}},
      {"text after the fourth line is never read", "1\r\n2\r\n3\r\n4\r\nrubbish", {1, 2, 3, 4}},
      {"non-finite values load as 0", "INF\r\n-INF\r\nNAN\r\n5\r\n", {0, 0, 0, 5}},
      {"empty lines", "\r\n\r\n\r\n\r\n", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Opening the stream truncates the file, so a short case does not inherit bytes from the
    // longer one before it.
    Write("Brindavel.cal", c.Bytes);
    const auto loaded = CalibrationFile::Load('.');
    ASSERT_TRUE(loaded) << c.Name;
    // The flag tells that a file was read, not that its numbers converted; it is set even when all
    // four are 0.
    EXPECT_TRUE(loaded->Calibrated) << c.Name;
    EXPECT_EQ(loaded->Values.OpenRp, c.Expected.OpenRp) << c.Name;
    EXPECT_EQ(loaded->Values.ShortRs, c.Expected.ShortRs) << c.Name;
    EXPECT_EQ(loaded->Values.StrayCapacitance, c.Expected.StrayCapacitance) << c.Name;
    EXPECT_EQ(loaded->Values.StrayInductance, c.Expected.StrayInductance) << c.Name;
  }
}

TEST_F(CalibrationFileOnDisk, NoFileOrADirectoryLoadsNothing) {
  EXPECT_FALSE(CalibrationFile::Load('.'));
  fs::create_directory("Brindavel.cal");
  EXPECT_FALSE(CalibrationFile::Load('.'));
}

TEST_F(CalibrationFileOnDisk, TheFileIsFoundWhateverTheCaseAndWrittenBackUnderItsName) {
  Write("BRINDAVEL.CAL", "1\r\n2\r\n3\r\n4\r\n");
  const auto loaded = CalibrationFile::Load('.');
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Values.StrayInductance, 4);
  ASSERT_TRUE(CalibrationFile::Save({5, 6, 7, 8}, '.'));
  EXPECT_EQ(Read("BRINDAVEL.CAL"), "5\r\n6\r\n7\r\n8\r\n");
  // This needs a file system that tells case apart; elsewhere both names would lead to the one
  // file.
  EXPECT_FALSE(fs::exists("Brindavel.cal"));
}

TEST_F(CalibrationFileOnDisk, SaveCreatesTheFileAndLeavesNoTemporaryBehind) {
  ASSERT_TRUE(CalibrationFile::Save({100000, 0.5, 2.5e-11, 1e-6}, ','));
  EXPECT_EQ(Read("Brindavel.cal"), "100000\r\n0,5\r\n2,5E-11\r\n1E-6\r\n");
  // The one entry is the file itself, so a leftover temporary would raise the count to 2.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(CalibrationFileOnDisk, AFailedSaveLeavesWhatWasThere) {
  // A directory in the file's place cannot be replaced by a rename.
  fs::create_directory("Brindavel.cal");
  Write("Brindavel.cal/keep", "x");
  EXPECT_FALSE(CalibrationFile::Save({1, 2, 3, 4}, '.'));
  EXPECT_EQ(Read("Brindavel.cal/keep"), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
