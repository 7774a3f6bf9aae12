// A line typed or piped in, and an option's keyword, read one way by every
// reader of commands.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ui/Words.h"

namespace {

TEST(Words, ALineSplitsAtItsFirstBlankAndLosesTheBlanksAround) {
  const struct {
    const char* Line;
    const char* Word;
    const char* Argument;
  } cases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"quit", "quit", ""},
      {"  log   run one.csv \r", "log", "run one.csv"},
      {"wait-for\tcalibration  done", "wait-for", "calibration  done"},
      {"DUT 100nF||22k", "DUT", "100nF||22k"},  // the word as typed; the reader judges its case
  };
  for (const auto& c : cases) {
    const TSplitLine split = SplitLine(c.Line);
    EXPECT_EQ(split.Word, c.Word) << c.Line;
    EXPECT_EQ(split.Argument, c.Argument) << c.Line;
    EXPECT_EQ(split.Text, Trim(c.Line)) << c.Line;
  }
}

TEST(Words, AKeywordMatchesInAnyCaseButOnlyWhole) {
  for (const char* same : {"off", "OFF", "Off", "oFf"}) EXPECT_TRUE(IsWord(same, "off")) << same;
  for (const char* other : {"of", "offf", "", " off",
                            "\xC3\xB6"
                            "ff"})
    EXPECT_FALSE(IsWord(other, "off")) << other;
  EXPECT_EQ(Lower("SeRiEs 100NF \xC3\x84"), "series 100nf \xC3\x84");  // bytes past ASCII kept
}

TEST(Words, CountsAreWholeNumbersInEveryLocale) {
  EXPECT_EQ(ReadCount("0"), 0);
  EXPECT_EQ(ReadCount("40"), 40);
  EXPECT_EQ(ReadCount("007"), 7);
  EXPECT_EQ(ReadCount("9223372036854775807"), INT64_MAX);
  for (const char* bad :
       {"", "-1", "+1", " 1", "1 ", "1.0", "1,0", "1e2", "0x10", "x", "9223372036854775808"})
    EXPECT_FALSE(ReadCount(bad)) << bad;
}

}  // namespace
