// The log file: its header, rows that a CSV reader takes back field for field
// and value for value, and the files it continues or refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "log/ReadingLog.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs and NUL bytes as they are on disk, so the comparisons below are
// byte for byte. A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReadingLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the path, so two tests of this fixture do not share a folder
    // when they run at the same time in separate processes.
    Folder = fs::temp_directory_path() /
             ("brindavel-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Folder);
  }
  // GoogleTest runs this after a failed ASSERT too, so the folder goes either way. remove_all
  // deletes a symbolic link without following it, which matters for the link to /dev/zero made
  // further down.
  void TearDown() override { fs::remove_all(Folder); }
  fs::path Folder;
};

TEST(ReadingLogNumber, EveryDoubleReadsBackExactlyInEveryLocale) {
  // Each value strains the text form differently: -0.0 differs from 0.0 only in its sign bit, 1/3
  // has no finite decimal form, the neighbour of 1.0 needs 17 significant digits
  // (1.0000000000000002), and denorm_min and max are the ends of the positive range.
  const double values[] = {0.0,
                           -0.0,
                           1.0 / 3.0,
                           100e-9,
                           99.99999999999999e-9,
                           4.7e3,
                           3e38,
                           -1.5e-300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           std::nextafter(1.0, 2.0)};
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    // setlocale returns null where the locale is not installed, and that pass is then skipped. The
    // German locale has a decimal comma, which in a CSV row would split one number into two
    // fields.
    if (!std::setlocale(LC_NUMERIC, locale)) continue;
    for (const double value : values) {
      const std::string text = TReadingLog::Number(value);
      EXPECT_EQ(text.find(','), std::string::npos) << text;
      // strtod follows LC_NUMERIC as well: under a decimal comma it would stop at the point and
      // read 0.333 as 0. The text is therefore parsed under "C", and the tested locale is put back
      // before the next number is formatted.
      std::setlocale(LC_NUMERIC, "C");
      // The bits are compared because == calls 0.0 and -0.0 equal and would miss a lost sign.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)),
                std::bit_cast<std::uint64_t>(value))
          << text;
      std::setlocale(LC_NUMERIC, locale);
    }
  }
  // The locale belongs to the whole process, so tests that run later would inherit it.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ReadingLogTime, LocalTimeWithMillisecondsAndTheOffset) {
  const char* zone = std::getenv("TZ");
  // The value is copied because setenv may invalidate the string getenv returned. The pointer is
  // still needed as a flag: an unset TZ and an empty one are restored differently.
  const std::string saved = zone ? zone : "";
  struct TCase {
    const char* Zone;
    std::int64_t Millis;
    const char* Shown;
  };
  // POSIX zone strings count westward, the opposite of the ISO offset: "IST-5:30" is ahead of UTC,
  // so 10:20:30 becomes 15:50:30+05:30, and "EST5" gives -05:00. Milliseconds of 0, 1 and 123
  // check the padding to three digits.
  const TCase cases[] = {
      {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
      {"UTC0", 1765794030123, "2025-12-15T10:20:30.123+00:00"},
      {"IST-5:30", 1765794030999, "2025-12-15T15:50:30.999+05:30"},
      {"EST5", 1765794030001, "2025-12-15T05:20:30.001-05:00"},
  };
  for (const TCase& c : cases) {
    ::setenv("TZ", c.Zone, 1);
    ::tzset();
    const std::chrono::system_clock::time_point time{std::chrono::milliseconds(c.Millis)};
    EXPECT_EQ(TReadingLog::IsoTime(time), c.Shown) << c.Zone;
  }
  if (zone)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(ReadingLogLine, ACsvReaderGetsEveryFieldBack) {
  // Fields not set here, such as Cs and Averaged, must come out as empty columns. Display and Note
  // carry a comma, quotes and a line break, the characters that force a CSV field to be quoted.
  TLogRow row;
  row.Mode = 'C';
  row.Frequency = 980;
  row.Value = 1.0000000000000002e-7;
  row.Model = 'P';
  row.Rp = std::numeric_limits<double>::infinity();
  row.D = 0.0123456789012345;
  row.RsUncertainty = 0.25;
  row.DUncertainty = 0.00125;
  row.QUncertainty = 0.03;
  row.Level = "ok";
  row.Calibrated = true;
  row.Display = "100 nF | Rp \"inf\", D 0,012";
  row.Note = "line one\nline two";
  const std::vector<std::string> header = csvtest::Fields(TReadingLog::Header());
  const std::vector<std::string> fields = csvtest::Fields(TReadingLog::Line(row));
  ASSERT_EQ(fields.size(), header.size());
  // The name is matched together with " [", so "Rs" does not stop at "Rs uncertainty" and "D" does
  // not stop at "D uncertainty". An unknown name records a failure besides returning an empty
  // string; otherwise the checks for empty columns would pass on a misspelt name.
  auto at = [&](const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i].rfind(name + " [", 0) == 0) return fields[i];
    ADD_FAILURE() << "no column " << name;
    return std::string();
  };
  EXPECT_EQ(at("mode"), "C");
  EXPECT_EQ(at("frequency"), "980");
  EXPECT_EQ(std::strtod(at("value").c_str(), nullptr), 1.0000000000000002e-7);
  EXPECT_EQ(at("model"), "P");
  EXPECT_EQ(at("Rp"), "inf");
  EXPECT_EQ(at("D"), "0.0123456789012345");
  EXPECT_EQ(at("Cs"), "") << "what the reading does not have stays empty";
  EXPECT_EQ(at("averaged"), "") << "a buffer on its own";
  EXPECT_EQ(at("level"), "ok");
  EXPECT_EQ(at("calibrated"), "yes");
  EXPECT_EQ(at("display"), row.Display);
  EXPECT_EQ(at("note"), row.Note);
  EXPECT_EQ(at("Rs uncertainty"), "0.25");
  EXPECT_EQ(at("D uncertainty"), "0.00125");
  EXPECT_EQ(at("Q uncertainty"), "0.03");
  // Whatever read the log before them finds its columns where they were.
  EXPECT_EQ(header.size() - 3, std::ranges::find(header, "note [text]") - header.begin() + 1);
}

TEST(ReadingLogLine, AMeanSaysOfHowManyReadings) {
  TLogRow row;
  row.Value = 1e-7;
  row.Averaged = 16;
  const std::vector<std::string> header = csvtest::Fields(TReadingLog::Header());
  const std::vector<std::string> fields = csvtest::Fields(TReadingLog::Line(row));
  ASSERT_EQ(fields.size(), header.size());
  const auto column = std::ranges::find(header, "averaged [readings]");
  // This has to be fatal: with no such column, the index below would be the header's size, one
  // past the last field.
  ASSERT_NE(column, header.end());
  EXPECT_EQ(fields[static_cast<std::size_t>(column - header.begin())], "16");
}

TEST(ReadingLogLine, EveryColumnNamesItsUnit) {
  for (const std::string& name : csvtest::Fields(TReadingLog::Header())) {
    // The lookup by name in the test above relies on this form, a name followed by a space and the
    // unit in brackets.
    EXPECT_NE(name.find(" ["), std::string::npos) << name;
    EXPECT_EQ(name.back(), ']') << name;
  }
}

TEST_F(ReadingLog, ANewFileGetsTheHeaderAndEveryRowAtOnce) {
  const fs::path path = Folder / "new.csv";
  std::string error;
  auto log = TReadingLog::Open(path.string(), error);
  // Open reports failure by returning null and filling in the error text, so the pointer has to be
  // checked before any Write.
  ASSERT_NE(log, nullptr) << error;
  EXPECT_FALSE(fs::exists(path)) << "made with the first row: a run that never starts leaves none";
  TLogRow row;
  row.Mode = 'R';
  ASSERT_TRUE(log->Write(row));
  EXPECT_EQ(Slurp(path), TReadingLog::Header() + "\n" + TReadingLog::Line(row) + "\n")
      << "flushed, not held until the log closes";
}

// Each case rewrites the same file, opens it as a log, writes one row if it was accepted and
// compares the whole file. A refused file must keep every byte.
TEST_F(ReadingLog, ALogIsContinuedAndAnyOtherFileRefusedUntouched) {
  const std::string header = TReadingLog::Header() + "\n";
  TLogRow row;
  row.Mode = 'L';
  const std::string line = TReadingLog::Line(row) + "\n";
  struct TCase {
    const char* Name;
    std::string Before;
    bool Taken;
    std::string After;  // once one row is written
  };
  // A torn last row gets its missing line end first, so the new row does not run on from the
  // fragment. In the shortened header, 12 characters are the line end and the last 11 of the text.
  // The binary case passes its length, 6, because the string would otherwise end at the NUL, and
  // its literal is split because the E would be read as a further hex digit after \x7f.
  const TCase cases[] = {
      {"empty", "", true, header + line},
      {"a log", header + line, true, header + line + line},
      {"a log cut short by a crash", header + "2026-01-01T00:00", true,
       header + "2026-01-01T00:00\n" + line},
      {"a log written elsewhere with CR LF", TReadingLog::Header() + "\r\n", true,
       TReadingLog::Header() + "\r\n" + line},
      {"another header", "time,value\n1,2\n", false, "time,value\n1,2\n"},
      {"one long line", std::string(1 << 20, 'x'), false, std::string(1 << 20, 'x')},
      {"a header cut short", header.substr(0, header.size() - 12) + "\n", false,
       header.substr(0, header.size() - 12) + "\n"},
      {"not text at all",
       std::string("\x7f"
                   "ELF\0\1",
                   6),
       false,
       std::string("\x7f"
                   "ELF\0\1",
                   6)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = Folder / "log.csv";
    // The temporary stream closes at the end of this statement, so the contents are in the file
    // before Open looks at it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Before;
    std::string error;
    auto log = TReadingLog::Open(path.string(), error);
    ASSERT_EQ(log != nullptr, c.Taken) << error;
    if (log) {
      ASSERT_TRUE(log->Write(row));
    } else {
      EXPECT_EQ(error, path.string() +
                           " is not a log of this meter (its first line is not the header); give "
                           "another file");
    }
    // The log is still open at this point, so an accepted row must already have reached the file.
    EXPECT_EQ(Slurp(path), c.After);
  }
}

// A log begun before the loss's uncertainties had columns goes on in its own
// columns, however many runs continue it.
TEST_F(ReadingLog, ALogWithTheEarlierHeaderKeepsItsColumns) {
  const std::vector<std::string> columns = csvtest::Fields(TReadingLog::Header());
  const auto note = std::ranges::find(columns, "note [text]");
  ASSERT_NE(note, columns.end());
  // The earlier header is rebuilt from today's by keeping everything up to and including the note;
  // the three uncertainty columns come after it.
  const std::size_t earlier = static_cast<std::size_t>(note - columns.begin()) + 1;
  std::string header;
  for (std::size_t i = 0; i < earlier; ++i) header += (i ? "," : "") + columns[i];
  TLogRow row;
  row.Mode = 'C';
  row.Value = 4.7e-7;
  row.Rs = 22.0;
  // The earlier file has no column for these two uncertainties. They must be left out of its rows,
  // not shift other fields.
  row.RsUncertainty = 0.5;
  row.DUncertainty = 0.001;
  row.Display = "470 nF | D 0.064, ESR 22.0 Ohm";
  // The note is the last column of the earlier layout, and its comma would add a field if the row
  // were written without quotes.
  row.Note = "a, b";
  const fs::path path = Folder / "earlier.csv";
  std::ofstream(path, std::ios::binary) << header << "\n";
  // The log closes at the end of each pass, so the second run meets a file that already holds a
  // row. One header and two rows make the three records expected below.
  for (int run = 0; run < 2; ++run) {
    std::string error;
    auto log = TReadingLog::Open(path.string(), error);
    ASSERT_NE(log, nullptr) << error;
    ASSERT_TRUE(log->Write(row));
  }
  const auto records = csvtest::Records(Slurp(path));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].size(), earlier);
  const std::vector<std::string> whole = csvtest::Fields(TReadingLog::Line(row));
  for (std::size_t r = 1; r < records.size(); ++r) {
    ASSERT_EQ(records[r].size(), earlier) << "row " << r;
    // Only as many fields are compared as the earlier file has; the full row is longer and its
    // tail is ignored.
    EXPECT_TRUE(std::equal(records[r].begin(), records[r].end(), whole.begin())) << "row " << r;
    EXPECT_EQ(records[r].back(), "a, b");
  }
}

// A device or a pipe is a stream to write to, never read back: reading
// /dev/zero never ends and a pipe with no writer never answers.
TEST_F(ReadingLog, APipeOrADeviceIsWrittenWithoutBeingRead) {
  const fs::path fifo = Folder / "fifo.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Its reader, which reads nothing: the log must never wait for it.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const fs::path zero = Folder / "zero.csv";
  // The path is a link with an ordinary .csv name, so neither the name nor the link itself tells
  // that a device is behind it.
  fs::create_symlink("/dev/zero", zero);
  for (const fs::path& path : {fifo, zero}) {
    SCOPED_TRACE(path.string());
    std::string error;
    auto log = TReadingLog::Open(path.string(), error);
    ASSERT_NE(log, nullptr) << error;
    log->Notices = nullptr;
    // Far more than the pipe holds: rows it has no room for are left out.
    for (int row = 0; row < 5000; ++row) ASSERT_TRUE(log->Write(TLogRow{})) << row;
    // Write returns true even for a row that was left out, so true means that the log goes on, not
    // that the row was stored. Dropped tells the difference: the unread pipe fills up, while
    // /dev/zero accepts everything and leaves the count at 0.
    EXPECT_EQ(log->Dropped() > 0, path == fifo);
  }
  close(reader);
}

TEST_F(ReadingLog, AFifoWithoutAReaderIsRefusedAndOneWhoseReaderLeftEndsTheLog) {
  const fs::path fifo = Folder / "fifo.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // A blocking open for writing would wait here until a reader came. Getting null back shows that
  // Open does not wait.
  EXPECT_EQ(TReadingLog::Open(fifo.string(), error), nullptr);
  EXPECT_EQ(error,
            "cannot open " + fifo.string() + ": nothing reads from it; start its reader first");

  // With O_NONBLOCK the reading end opens at once although nothing writes yet; without it this
  // call would block the test.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto log = TReadingLog::Open(fifo.string(), error);
  ASSERT_NE(log, nullptr) << error;
  ASSERT_TRUE(log->Write(TLogRow{}));
  close(reader);
  // As the program does: a reader gone is an error to handle, not an end.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // Writing to a pipe without readers raises SIGPIPE, which by default ends the process. With the
  // signal ignored, the write fails with an error that the log can report.
  EXPECT_FALSE(log->Write(TLogRow{}));
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(log->Failure(), "its reader went away");
  // The earlier signal handling is back in force, so under the default one a Write that still
  // touched the pipe would end the test program.
  EXPECT_FALSE(log->Write(TLogRow{})) << "said once, then closed";
}

TEST_F(ReadingLog, AFileThatCannotBeOpenedSaysWhy) {
  std::string error;
  // A missing folder is refused by Open itself, whereas a missing file in an existing folder is
  // accepted and made with the first row.
  EXPECT_EQ(TReadingLog::Open((Folder / "no such folder" / "log.csv").string(), error), nullptr);
  EXPECT_EQ(error, "cannot open " + (Folder / "no such folder" / "log.csv").string() +
                       ": No such file or directory");
  EXPECT_EQ(TReadingLog::Open(Folder.string(), error), nullptr) << "a folder";
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
