// Outside text echoed in a message: every byte the user sent can be read back
// from the message, and nothing in it can break the line or drive a terminal.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/EscapedText.h"

namespace {

struct TCase {
  std::string Text;
  std::string Shown;
};

TEST(EscapedText, ControlsAndBrokenUtf8AreEscapedAndTheRestKept) {
  using std::string_literals::operator""s;
  const TCase cases[] = {
      {"", ""},
      {"calibrate 100nF||22k", "calibrate 100nF||22k"},
      {"a\tb\r\nc", "a\\tb\\r\\nc"},
      {"before\0after"s, "before\\x00after"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"C:\\x00", "C:\\\\x00"},  // a typed backslash is not taken for an escape
      {"10 \xC2\xB5"
       "F, 4 \xCE\xA9, \xE2\x82\xAC, \xF0\x9F\x8E\xB5",
       "10 \xC2\xB5"
       "F, 4 \xCE\xA9, \xE2\x82\xAC, \xF0\x9F\x8E\xB5"},
      {"\xC2\x9B"
       "31m",
       "\\xc2\\x9b"
       "31m"},                                                // C1 control sequence introducer
      {"\xFF\xFE", "\\xff\\xfe"},                             // never in UTF-8
      {"\xC3", "\\xc3"},                                      // cut off at the end
      {"\xE2\x82x", "\\xe2\\x82x"},                           // cut off inside
      {"\xC0\xAF\xE0\x80\xAF", "\\xc0\\xaf\\xe0\\x80\\xaf"},  // overlong forms
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                    // a surrogate
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},           // past U+10FFFF
  };
  for (const TCase& c : cases) EXPECT_EQ(EscapedText(c.Text), c.Shown) << c.Shown;
}

TEST(EscapedText, EveryByteComesOutPrintable) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string shown = EscapedText(all);
  for (char c : shown) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 && u < 0x7F) << "byte " << static_cast<int>(u);
  }
}

TEST(EchoedText, ALongValueIsCutWithoutSplittingAnEscapeOrACharacter) {
  const std::string ten(10, 'x');
  const struct {
    std::string Text;
    std::size_t Limit;
    std::string Shown;
  } cases[] = {
      {ten, 10, ten},                               // just fits: nothing cut
      {ten + "y", 10, ten + "..."},                 // one more byte is cut
      {"abc\x1b", 6, "abc..."},                     // the escape would not fit whole
      {"abc\x1b", 7, "abc\\x1b"},                   // now it does
      {"ab\xE2\x82\xAC!", 4, "ab..."},              // nor would the euro sign
      {"ab\xE2\x82\xAC!", 5, "ab\xE2\x82\xAC..."},  // it does, the ! does not
      {"a\\b", 2, "a..."},                          // an escaped backslash is two
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EchoedText(c.Text, c.Limit), c.Shown) << c.Shown;
}

TEST(EchoedText, AValueOfAHundredKilobytesComesOutAsOneShortLine) {
  std::string flood(100 * 1024, '\x1b');
  flood.insert(0, "value");
  const std::string shown = EchoedText(flood);
  EXPECT_LE(shown.size(), EchoLimit + 3);
  EXPECT_EQ(shown.substr(0, 9), "value\\x1b");
  EXPECT_TRUE(shown.ends_with("...")) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
}

}  // namespace
