/*
 * Checks the text form of the calibration file and how it is loaded, saved and replaced on disk.
 * The number tests call FormatNumber and ParseNumber directly; the others put bytes, links or
 * special files into a temporary directory, call Load or Save there, and compare the values, the
 * notice and what is left on disk. Load's answers are kept apart: an empty result when there is no
 * file, and a result with Calibrated false when something is there but cannot be used. The fixture
 * changes the current directory of the whole process, so two of its tests cannot run at once in
 * threads of one process.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "calibration/CalibrationDisk.h"
#include "calibration/CalibrationFile.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a directory of its own: the file lives in the current one.
class CalibrationFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the move, as TearDown has to return here.
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "brindavel-cal-XXXXXX").string();
    // mkdtemp overwrites the six X's in place with a unique ending, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Out of the directory first: with the current directory deleted, the next test's
    // current_path() would fail.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& bytes) {
    // Binary keeps the line ends under test as they are given. The unnamed stream closes at the
    // end of the statement, so the bytes are in the file before the caller goes on.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path previous_, dir_;
};

struct FormatCase {
  double Value;
  char Separator;
  const char* Text;
};

// The cases sit on both sides of each change of form. 999999999999999 has 15 digits and is written
// out, while 9999999999999999 has 16 and rounds up to 1E16; 0.0001 stays a plain decimal and
// 0.00009 becomes 9E-5. Exponents carry neither a plus sign nor leading zeros, and trailing zeros
// are dropped.
TEST(CalibrationNumber, IsWrittenInGeneralFormatWith15Digits) {
  const double inf = std::numeric_limits<double>::infinity();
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

// Only the given separator counts as the decimal sign, and there is no grouping of thousands.
// Spaces around the number are passed over but a tab is not; files with tabs still load, as a
// later test shows. INF is refused although FormatNumber writes it, so infinite values do not
// survive a round trip.
TEST(CalibrationNumber, ReadsOnlyThePlainGrammar) {
  struct Case {
    const char* Text;
    char Separator;
    std::optional<double> Value;
  };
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
    // Compares optionals, so an empty expected value demands a refusal and not merely some other
    // number.
    EXPECT_EQ(CalibrationFile::ParseNumber(c.Text, c.Separator), c.Value) << '"' << c.Text << '"';
  }
}

TEST(CalibrationNumber, EveryWrittenFiniteValueReadsBackExactly) {
  for (double v : {100000.0, 0.5, 2.5e-11, 1e-6, -0.4, 1.0 / 3.0, 6.02214076e23, 4.9e-324}) {
    const auto back = CalibrationFile::ParseNumber(CalibrationFile::FormatNumber(v, '.'), '.');
    ASSERT_TRUE(back.has_value()) << v;
    // Fifteen digits can lose the last bits of a double, hence a relative tolerance: 1/3 comes
    // back about 3.3e-16 low, within the 3.3e-15 allowed. For 4.9e-324, the smallest double above
    // zero, the tolerance itself underflows to 0, so that value has to match exactly.
    EXPECT_NEAR(*back, v, std::abs(v) * 1e-14) << v;
  }
}

TEST_F(CalibrationFileOnDisk, LoadsTheFourValuesOfAGoodFile) {
  // Four different values, so that two lines taken in the wrong order would show.
  Write("Brindavel.cal", "100000\r\n0.5\r\n2.5E-11\r\n1E-6\r\n");
  const auto loaded = CalibrationFile::Load('.');
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Calibrated);
  EXPECT_EQ(loaded->Values.OpenRp, 100000);
  EXPECT_EQ(loaded->Values.ShortRs, 0.5);
  EXPECT_EQ(loaded->Values.StrayCapacitance, 2.5e-11);
  EXPECT_EQ(loaded->Values.StrayInductance, 1e-6);
}

TEST_F(CalibrationFileOnDisk, LineEndsByteOrderMarkAndBlanksAroundTheValuesAreAccepted) {
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // A carriage return with its line feed has to count as one line end; counted as two, it would
  // put an empty line between the values. The byte-order mark is a literal of its own because a
  // hex escape takes in every hex digit after it, and the digit 1 would become part of the last
  // byte.
  const Case cases[] = {
      {"carriage return and line feed", "1\r\n2\r\n3\r\n4\r\n"},
      {"line feeds, as every editor here writes", "1\n2\n3\n4\n"},
      {"bare carriage returns", "1\r2\r3\r4"},
      {"mixed, no end after the last", "1\n2\r\n3\r4"},
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "1\r\n2\r\n3\r\n4\r\n"},
      {"tabs and blanks around the values", "\t1 \n  2\t\n3\t\t\n \t4\t \n"},
      {"text after the fourth line is never read", "1\r\n2\r\n3\r\n4\r\nrubbish\xff"},
      {"Ctrl-Z after the fourth line",
       "1\r\n2\r\n3\r\n4\x1a"
       "rubbish"},
  };
  for (const auto& c : cases) {
    Write("Brindavel.cal", c.Bytes);
    const auto loaded = CalibrationFile::Load('.', nullptr);
    ASSERT_TRUE(loaded) << c.Name;
    EXPECT_TRUE(loaded->Calibrated) << c.Name;
    // None of these variations deserves a word to the user.
    EXPECT_EQ(loaded->Notice, "") << c.Name;
    EXPECT_EQ(loaded->Values.OpenRp, 1) << c.Name;
    EXPECT_EQ(loaded->Values.ShortRs, 2) << c.Name;
    EXPECT_EQ(loaded->Values.StrayCapacitance, 3) << c.Name;
    EXPECT_EQ(loaded->Values.StrayInductance, 4) << c.Name;
  }
}

TEST_F(CalibrationFileOnDisk, AFileWhoseFourValuesDoNotAllConvertIsNoCalibration) {
  struct Case {
    std::string Bytes;
    const char* Notice;  // the start of the one-line notice
  };
  // The blanks make the line longer than the read limit while its value would still be a plain 1,
  // so only the length can be the reason to refuse it.
  const std::string longLine = "1" + std::string(CalibrationDisk::ReadLimit, ' ') + "\r\n";
  const Case cases[] = {
      {"7\r\n8\r\n", "Brindavel.cal line 3 is missing"},
      {"1\r\n2\x1a\r\n3\r\n4\r\n", "Brindavel.cal line 3 is missing"},
      {"", "Brindavel.cal line 1 is missing"},
      {"\r\n\r\n\r\n\r\n", "Brindavel.cal line 1 is not a number: \"\""},
      {"1\r\n2\r\nINF\r\n4\r\n", "Brindavel.cal line 3 is not a number: \"INF\""},
      {"1\r\n2\r\n3\r\nNAN\r\n", "Brindavel.cal line 4 is not a number: \"NAN\""},
      {"1e400\r\n2\r\n3\r\n4\r\n", "Brindavel.cal line 1 is not a number: \"1e400\""},
      {"1\r\n0,5\r\n3\r\n4\r\n", "Brindavel.cal line 2 is not a number: \"0,5\""},
      {"1\r\n2\r\n3\r\n4 mH\r\n", "Brindavel.cal line 4 is not a number: \"4 mH\""},
      {"1\r\n\x1b[2J\r\n3\r\n4\r\n", "Brindavel.cal line 2 is not a number: \"\\x1b[2J\""},
      {longLine + "2\r\n3\r\n4\r\n", "Brindavel.cal line 1 is too long"},
  };
  for (const auto& c : cases) {
    Write("Brindavel.cal", c.Bytes);
    const auto loaded = CalibrationFile::Load('.', nullptr);
    ASSERT_TRUE(loaded) << c.Notice;
    EXPECT_FALSE(loaded->Calibrated) << c.Notice;
    EXPECT_TRUE(loaded->Notice.starts_with(c.Notice)) << loaded->Notice;
    // As without a file: nothing of a half-read file is used.
    EXPECT_EQ(loaded->Values.OpenRp, 0) << c.Notice;
    EXPECT_EQ(loaded->Values.ShortRs, 0) << c.Notice;
    EXPECT_EQ(loaded->Values.StrayCapacitance, 0) << c.Notice;
    EXPECT_EQ(loaded->Values.StrayInductance, 0) << c.Notice;
    // Loading must not repair or rewrite a file it refuses, since the user may still want to mend
    // it by hand.
    EXPECT_EQ(Read("Brindavel.cal"), c.Bytes) << "the file is left as it is";
  }
}

// One calibration for each reference resistor and rate; the first is the
// newest, and its four lines are where a file without references had them.
TEST_F(CalibrationFileOnDisk, KeepsOneCalibrationForEachReferenceAndRate) {
  // The first entry gives all eight leading fields: the four values and then their standard
  // errors, which end up on the standard-errors line. The others stop after four, and no such line
  // is written for them.
  TCalibrationSet set = {{1e6, 0.02, 2e-11, 3e-7, 2e-9, 1e-4, 3e-14, 5e-9},
                         {2e6, 0.05, 3e-11, 4e-7},
                         {5e6, 0.5, 1e-11, 1e-7},
                         {6e6, 0.25, 4e-11, 2e-7}};
  set[0].ChannelLow = {0.99, -0.0125};
  set[0].ChannelHigh = {0.98, -0.25};
  set[0].ChannelLowHz = 980;
  set[0].ChannelHighHz = 11025;
  set[0].ChannelError = 2e-5;
  set[0].Reference = 10000;
  set[1].Reference = 100;
  set[0].ChannelTable = {{20, {0.999, -0.0002}, 1e-5}, {20000, {0.97, -0.45}, 3e-5}};
  set[2].Reference = 4.7e6;
  // The same reference as the first entry; only the rate on the next line tells the two apart, so
  // both must be kept.
  set[3].Reference = 10000;
  set[3].Rate = 96000;
  ASSERT_TRUE(CalibrationFile::Save(set, '.'));
  // The exact text pins the format: the four bare values come first, then named lines only for
  // what is set, and a line "calibration" opens every further entry. The first entry has no rate
  // line because its rate was left at the default.
  EXPECT_EQ(Read("Brindavel.cal"),
            "1000000\r\n0.02\r\n2E-11\r\n3E-7\r\nreference 10000\r\n"
            "standard-errors 2E-9 0.0001 3E-14 5E-9\r\n"
            "through 980 0.99 -0.0125 11025 0.98 -0.25 2E-5\r\n"
            "channel 20 0.999 -0.0002 1E-5\r\nchannel 20000 0.97 -0.45 3E-5\r\n"
            "calibration\r\n2000000\r\n0.05\r\n3E-11\r\n4E-7\r\nreference 100\r\n"
            "calibration\r\n5000000\r\n0.5\r\n1E-11\r\n1E-7\r\nreference 4700000\r\n"
            "calibration\r\n6000000\r\n0.25\r\n4E-11\r\n2E-7\r\nreference 10000\r\n"
            "rate 96000\r\n");
  const auto loaded = CalibrationFile::Load('.', nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Calibrated);
  EXPECT_EQ(loaded->Notice, "");
  // Exact equality is fair here because each number in the set has far fewer than 15 digits and so
  // reads back to the same double.
  EXPECT_EQ(loaded->Set, set);
  // Values repeats the first, newest entry.
  EXPECT_EQ(loaded->Values, set.front());
}

TEST_F(CalibrationFileOnDisk, WhatFollowsTheFourValuesIsReadWithCare) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Calibrated;
    std::vector<double> References;  // of the calibrations taken, in order
    const char* Notice;              // its start; empty: none
    char Separator = '.';
  };
  const std::string first = "1\r\n2\r\n3\r\n4\r\n";
  const std::string second = "calibration\r\n5\r\n6\r\n7\r\n8\r\n";
  // A fault in the first calibration leaves nothing calibrated, while a fault in a later one keeps
  // those before it and drops the rest. Unknown words are skipped, but a known word with bad
  // numbers is a fault. Channel points must rise in frequency, so 20 after 20 is refused as well
  // as 20 after 20000. Two entries with one reference are both kept if their rates differ; with
  // the same rate only the first stays.
  const Case cases[] = {
      {"no reference: taken as today's", first, true, {0}, ""},
      {"a reference with blanks and LF", "1\n2\n3\n4\n\treference  100 \n", true, {100}, ""},
      {"words of a later meter are passed over",
       first + "gain 1 2\r\nreference 100\r\n",
       true,
       {100},
       ""},
      {"the regional separator", first + "reference 4,7\r\n", true, {4.7}, "", ','},
      {"a reference that is no resistance",
       first + "reference -5\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a reference: \"reference -5\"; not calibrated"},
      {"a reference that is no number",
       first + "reference 10k\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a reference"},
      {"standard errors that are no numbers",
       first + "standard-errors 1 2 x 4\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not four standard errors"},
      {"a through step that is not seven numbers",
       first + "through 980 1 0 11025 1\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a through step"},
      {"a through step at no frequency",
       first + "through 0 1 0 11025 1 0 0\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a through step"},
      {"negative standard errors",
       first + "standard-errors 1 2 -3 4\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not four standard errors"},
      {"standard errors", first + "standard-errors 1 2 3 4e-9\r\nreference 10\r\n", true, {10}, ""},
      {"a rate", first + "reference 10\r\nrate 96000\r\n", true, {10}, ""},
      {"a rate that is no whole number",
       first + "rate 44100.5\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a rate: \"rate 44100.5\""},
      {"a rate of none", first + "rate 0\r\n", false, {}, "Brindavel.cal line 5 is not a rate"},
      {"one calibration for each rate",
       first + "reference 100\r\nrate 96000\r\n" + second + "reference 100\r\n",
       true,
       {100, 100},
       ""},
      {"channel points",
       first + "channel 20 1 0 0\r\nchannel 20000 0.9 -0.5 1E-5\r\n",
       true,
       {0},
       ""},
      {"channel points out of order",
       first + "channel 20000 1 0 0\r\nchannel 20 1 0 0\r\n",
       false,
       {},
       "Brindavel.cal line 6 is not a channel point: \"channel 20 1 0 0\""},
      {"a channel point twice",
       first + "channel 20 1 0 0\r\nchannel 20 1 0 0\r\n",
       false,
       {},
       "Brindavel.cal line 6 is not a channel point"},
      {"a channel point of ratio 0",
       first + "channel 20 0 0 0\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a channel point"},
      {"a channel point without its error",
       first + "channel 20 1 0\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a channel point"},
      {"a channel point with a negative error",
       first + "channel 20 1 0 -1E-5\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a channel point"},
      {"a channel point at no frequency",
       first + "channel 0 1 0 0\r\n",
       false,
       {},
       "Brindavel.cal line 5 is not a channel point"},
      {"a second calibration",
       first + "reference 100\r\n" + second + "reference 10000\r\n",
       true,
       {100, 10000},
       ""},
      {"a second one for the same reference: the first is newer",
       first + "reference 100\r\n" + second + "reference 100\r\n",
       true,
       {100},
       ""},
      {"a second one that names no reference",
       first + "reference 100\r\n" + second,
       true,
       {100},
       "Brindavel.cal line 10: a calibration names no reference; the calibrations from there on"},
      {"a second one cut short",
       first + "reference 100\r\ncalibration\r\n5\r\n",
       true,
       {100},
       "Brindavel.cal line 8 is missing; the calibrations from there on are left out"},
  };
  for (const auto& c : cases) {
    Write("Brindavel.cal", c.Bytes);
    const auto loaded = CalibrationFile::Load(c.Separator, nullptr);
    ASSERT_TRUE(loaded) << c.Name;
    EXPECT_EQ(loaded->Calibrated, c.Calibrated) << c.Name;
    EXPECT_TRUE(loaded->Notice.starts_with(c.Notice)) << c.Name << ": " << loaded->Notice;
    std::vector<double> references;
    // An entry without a reference line shows up here as 0.
    for (const CalibrationValues& v : loaded->Set) references.push_back(v.Reference);
    EXPECT_EQ(references, c.References) << c.Name;
  }
}

TEST_F(CalibrationFileOnDisk, WhatIsNotARegularFileIsNeitherReadNorWaitedFor) {
  // Each would block or never end if it were read: a FIFO without a writer,
  // a device that never ends, a symlink to either.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  struct Case {
    const char* Target;
    const char* Kind;
  };
  for (const Case& c :
       {Case{"pipe", "a FIFO"}, Case{"/dev/zero", "a device"}, Case{"/dev/urandom", "a device"}}) {
    // Removes the link itself and not the device it points to; on the first round there is nothing
    // to remove, which is no error.
    fs::remove("Brindavel.cal");
    fs::create_symlink(c.Target, "Brindavel.cal");
    // An unnamed file stands in for the stream that notices go to, so that the text can be read
    // back.
    std::FILE* notices = std::tmpfile();
    ASSERT_NE(notices, nullptr);
    const auto loaded = CalibrationFile::Load('.', notices);
    ASSERT_TRUE(loaded) << c.Target;
    EXPECT_FALSE(loaded->Calibrated) << c.Target;
    // Reading after writing on one stream needs a reposition in between, and the text starts at
    // the beginning.
    std::rewind(notices);
    std::array<char, 200> line{};
    ASSERT_NE(std::fgets(line.data(), line.size(), notices), nullptr) << c.Target;
    EXPECT_EQ(std::string(line.data()),
              std::string("brindavel: Brindavel.cal: not a calibration file (") + c.Kind + ")\n");
    EXPECT_EQ(std::fgetc(notices), EOF) << "one line";
    std::fclose(notices);
  }
  fs::remove("Brindavel.cal");
  // Now the FIFO itself bears the name, with no link in between.
  ASSERT_EQ(mkfifo("Brindavel.cal", 0600), 0);
  const auto fifo = CalibrationFile::Load('.', nullptr);
  ASSERT_TRUE(fifo);
  EXPECT_FALSE(fifo->Calibrated);
}

TEST_F(CalibrationFileOnDisk, NoFileOrADirectoryLoadsNothing) {
  EXPECT_FALSE(CalibrationFile::Load('.'));
  // A directory of that name counts as no file: the result is empty, unlike the uncalibrated
  // result for a FIFO or a device.
  fs::create_directory("Brindavel.cal");
  EXPECT_FALSE(CalibrationFile::Load('.'));
}

TEST_F(CalibrationFileOnDisk, TheFileIsFoundWhateverTheCaseAndWrittenBackUnderItsName) {
  Write("BRINDAVEL.CAL", "1\r\n2\r\n3\r\n4\r\n");
  const auto loaded = CalibrationFile::Load('.');
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Values.StrayInductance, 4);
  // Values without a reference, a rate or errors are written as the four lines alone.
  ASSERT_TRUE(CalibrationFile::Save({5, 6, 7, 8}, '.'));
  EXPECT_EQ(Read("BRINDAVEL.CAL"), "5\r\n6\r\n7\r\n8\r\n");
  // A second file under the usual spelling would leave two calibrations side by side, and a later
  // load would have to choose between them.
  EXPECT_FALSE(fs::exists("Brindavel.cal"));
}

TEST_F(CalibrationFileOnDisk, SaveCreatesTheFileAndLeavesNoTemporaryBehind) {
  ASSERT_TRUE(CalibrationFile::Save({100000, 0.5, 2.5e-11, 1e-6}, ','));
  // The separator given to Save replaces the point in the mantissa too: 2.5e-11 becomes 2,5E-11.
  EXPECT_EQ(Read("Brindavel.cal"), "100000\r\n0,5\r\n2,5E-11\r\n1E-6\r\n");
  // One entry in the directory means that the temporary copy has become the file or is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(CalibrationFileOnDisk, AFailedSaveLeavesWhatWasThere) {
  // A directory in the file's place cannot be replaced by a rename.
  fs::create_directory("Brindavel.cal");
  // Something inside the directory, to show that the failed save did not clear it away.
  Write("Brindavel.cal/keep", "x");
  EXPECT_FALSE(CalibrationFile::Save({1, 2, 3, 4}, '.'));
  EXPECT_EQ(Read("Brindavel.cal/keep"), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// What a save said on standard error, and whether it wrote.
struct SaveOutcome {
  bool Saved;
  std::string Notice;
};

// Saves with a temporary file as the notice stream and returns what was written to it, so a test
// can compare the whole message, its line end included.
SaveOutcome SaveAndListen(const CalibrationValues& values) {
  std::FILE* notices = std::tmpfile();
  const bool saved = CalibrationFile::Save(values, '.', notices);
  std::rewind(notices);
  std::string notice;
  // The character is kept as an int until it has been compared, because EOF lies outside the range
  // of the byte values fgetc returns.
  for (int c = std::fgetc(notices); c != EOF; c = std::fgetc(notices))
    notice += static_cast<char>(c);
  std::fclose(notices);
  return {saved, notice};
}

// Counts one level only. Names that begin with a dot are included, so a forgotten temporary copy
// is noticed.
std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(CalibrationFileOnDisk, AValueThatWouldNotReadBackIsNeverWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  const double largest = std::numeric_limits<double>::max();  // 15 digits round it past the range
  Write("Brindavel.cal", "1\r\n2\r\n3\r\n4\r\n");
  // Each of the four positions gets a bad value once, so a check that stopped at the first value
  // would be found out. The last value is finite in memory, yet its 15-digit text,
  // 1.79769313486232E308, is above the largest double and would not load again.
  for (const CalibrationValues& values :
       {CalibrationValues{inf, 2, 3, 4}, CalibrationValues{1, -inf, 3, 4},
        CalibrationValues{1, 2, std::nan(""), 4}, CalibrationValues{1, 2, 3, largest}}) {
    const SaveOutcome outcome = SaveAndListen(values);
    EXPECT_FALSE(outcome.Saved);
    EXPECT_EQ(outcome.Notice,
              "brindavel: Brindavel.cal not saved: a value is not a finite number\n");
    // The refusal has to come before the old file is touched.
    EXPECT_EQ(Read("Brindavel.cal"), "1\r\n2\r\n3\r\n4\r\n");
  }
  EXPECT_EQ(EntriesIn("."), 1u);
}

TEST_F(CalibrationFileOnDisk, ASaveWritesThroughASymlinkToItsTarget) {
  // Two links are prepared: the one under the calibration's name leads to an existing file, and
  // "other" leads to a file that does not exist yet and takes its place further down.
  fs::create_directory("kept");
  Write("kept/leads.cal", "1\r\n2\r\n3\r\n4\r\n");
  fs::create_symlink("kept/leads.cal", "Brindavel.cal");
  fs::create_symlink("kept/new.cal", "other");

  ASSERT_TRUE(CalibrationFile::Save({5, 6, 7, 8}, '.', nullptr));
  // A rename onto the link's own name would turn the link into a plain file and leave the target
  // with the old values.
  EXPECT_TRUE(fs::is_symlink("Brindavel.cal"));
  EXPECT_EQ(fs::read_symlink("Brindavel.cal"), "kept/leads.cal");
  EXPECT_EQ(Read("kept/leads.cal"), "5\r\n6\r\n7\r\n8\r\n");
  EXPECT_EQ(EntriesIn("kept"), 1u) << "the new copy was made beside the target and renamed";

  // A link whose target is not there yet makes the target.
  fs::remove("Brindavel.cal");
  // Renaming moves the link and not its target. The relative target still resolves because the
  // link stays in the same directory.
  fs::rename("other", "Brindavel.cal");
  ASSERT_TRUE(CalibrationFile::Save({1, 2, 3, 4}, '.', nullptr));
  EXPECT_TRUE(fs::is_symlink("Brindavel.cal"));
  EXPECT_EQ(Read("kept/new.cal"), "1\r\n2\r\n3\r\n4\r\n");
}

TEST_F(CalibrationFileOnDisk, ASaveKeepsTheModeTheUserGaveTheFile) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    Write("Brindavel.cal", "1\r\n2\r\n3\r\n4\r\n");
    // Set explicitly, since the mode of a newly created file depends on the umask. With the common
    // umask 022 a new file could not get the group's write bit of 0664, so that case fails if the
    // save merely asks for the mode on creation.
    ASSERT_EQ(chmod("Brindavel.cal", mode), 0);
    ASSERT_TRUE(CalibrationFile::Save({5, 6, 7, 8}, '.', nullptr));
    struct stat info {};
    ASSERT_EQ(stat("Brindavel.cal", &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits, with set-id and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

TEST_F(CalibrationFileOnDisk, AFileThatMustNotBeReplacedIsKeptWithOneLineSaid) {
  struct Case {
    const char* Name;
    std::function<void()> Make;
    const char* Notice;
  };
  // Renaming over a file needs write permission for its directory and not for the file, so mode
  // 0444 alone would not stop a save; Save has to look at the mode itself. For the link the notice
  // names what it leads to.
  const Case cases[] = {
      {"read-only",
       [] {
         Write("Brindavel.cal", "1\r\n2\r\n3\r\n4\r\n");
         chmod("Brindavel.cal", 0444);
       },
       "brindavel: Brindavel.cal not saved: it is read-only\n"},
      {"a symlink to /dev/null", [] { fs::create_symlink("/dev/null", "Brindavel.cal"); },
       "brindavel: Brindavel.cal not saved: it is a device\n"},
      {"a FIFO", [] { mkfifo("Brindavel.cal", 0600); },
       "brindavel: Brindavel.cal not saved: it is a FIFO\n"},
  };
  for (const auto& c : cases) {
    fs::remove("Brindavel.cal");
    c.Make();
    struct stat before {};
    // lstat describes the link itself, where stat would describe /dev/null and miss that the link
    // had been replaced.
    ASSERT_EQ(lstat("Brindavel.cal", &before), 0) << c.Name;
    const SaveOutcome outcome = SaveAndListen({5, 6, 7, 8});
    EXPECT_FALSE(outcome.Saved) << c.Name;
    EXPECT_EQ(outcome.Notice, c.Notice) << c.Name;
    struct stat after {};
    ASSERT_EQ(lstat("Brindavel.cal", &after), 0) << c.Name;
    // A copy renamed into place would bring its own inode number, even with the same contents.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.Name << " was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode) << c.Name;
    EXPECT_EQ(EntriesIn("."), 1u) << c.Name;
  }
  // A rename onto the link's target would, given the rights, leave a plain file in place of the
  // device.
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
}

TEST_F(CalibrationFileOnDisk, TheNextStartRemovesWhatAKilledSaveLeftButNothingElse) {
  Write("Brindavel.cal", "1\r\n2\r\n3\r\n4\r\n");
  // The shape that is cleaned up is a dot, the file's name, another dot and six letters or digits.
  const char* const stale[] = {".Brindavel.cal.Ab12Cd", ".Brindavel.cal.000000"};
  // All but the last miss that shape by one feature: four characters at the end, seven characters,
  // no leading dot, another file's name. The last has the right shape and is spared only because
  // of the lock taken below.
  const char* const kept[] = {".Brindavel.cal.keep", ".Brindavel.cal.Ab12Cd7",
                              "Brindavel.cal.Ab12Cd", ".Other.cal.Ab12Cd", ".Brindavel.cal.Zz99zz"};
  for (const char* name : stale) Write(name, "5\r\n");
  for (const char* name : kept) Write(name, "5\r\n");
  // A save running in another process holds its lock all along.
  const int running = open(".Brindavel.cal.Zz99zz", O_RDONLY);
  ASSERT_GE(running, 0);
  ASSERT_EQ(flock(running, LOCK_EX), 0);
  // flock locks belong to the open file, so the clean-up's own open fails to
  // take it even in this process.
  ASSERT_TRUE(CalibrationFile::Load('.', nullptr));
  // Releases the lock only after Load has run; closed earlier, the file would look like one left
  // by a killed save.
  close(running);

  for (const char* name : stale) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_EQ(Read("Brindavel.cal"), "1\r\n2\r\n3\r\n4\r\n");

  // Without a calibration file too: a first save that was killed.
  fs::remove("Brindavel.cal");
  Write(".Brindavel.cal.Xy34Zw", "5\r\n");
  // The result is empty, yet the clean-up must have run: it may not depend on finding a
  // calibration file.
  EXPECT_FALSE(CalibrationFile::Load('.', nullptr));
  EXPECT_FALSE(fs::exists(".Brindavel.cal.Xy34Zw"));
}

}  // namespace
