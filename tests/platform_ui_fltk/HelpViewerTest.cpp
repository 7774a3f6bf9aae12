// The help book's long preformatted lines are broken to the window, so that
// no line of the book is cut on the right; and the zoom a screen gets.

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestDisplay.h"
#include "platform/ui/fltk/FltkDisplay.h"
#include "platform/ui/fltk/FltkView.h"
#include "platform/ui/fltk/HelpViewer.h"

namespace {

// Columns limits the visible characters of a line, and the two spaces that indent a continuation
// count towards it. In the last case, with 10 columns, "one two three" would take 13, so the break
// comes after "two"; "  four five" would take 11 and breaks too, while "  five six" takes exactly
// 10 and stays whole. The space at a break is dropped.
TEST(WrapPreformatted, BreaksOnlyPreformattedLinesAtASpaceBeforeTheWidth) {
  const struct {
    const char* Html;
    int Columns;
    const char* Wrapped;
  } cases[] = {
      {"<p>a long paragraph is the view's own to wrap</p>", 10,
       "<p>a long paragraph is the view's own to wrap</p>"},
      {"<pre>\nshort\n</pre>", 10, "<pre>\nshort\n</pre>"},
      {"<pre>\nalpha beta gamma\n</pre>", 12, "<pre>\nalpha beta\n  gamma\n</pre>"},
      // No space: broken at the width.
      {"<PRE>abcdefghijklmnop</PRE>", 10, "<PRE>abcdefghij\n  klmnop</PRE>"},
      // Tags take no room, an entity takes one.
      {"<pre><b>alpha</b> &lt;beta&gt; gamma</pre>", 14,
       "<pre><b>alpha</b> &lt;beta&gt;\n  gamma</pre>"},
      {"<pre>one two three four five six</pre><p>x</p><pre>a b</pre>", 10,
       "<pre>one two\n  three\n  four\n  five six</pre><p>x</p><pre>a b</pre>"},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapPreformatted(c.Html, c.Columns), c.Wrapped) << c.Html;
}

TEST(ZoomForScreen, FromTheDesktopsDpiElseTheScreensHeight) {
  const struct {
    std::optional<double> Dpi;
    int Height;
    double Zoom;
  } cases[] = {
      {96, 2160, 1.0},           {120, 768, 1.0},           {144, 768, 1.5},
      {192, 768, 2.0},           {250, 768, 2.0},           {288, 768, 3.0},
      {600, 768, 3.0},           {72, 2160, 1.0},           {std::nullopt, 768, 1.0},
      {std::nullopt, 1080, 1.0}, {std::nullopt, 1440, 1.5}, {std::nullopt, 2160, 2.0},
      {std::nullopt, 2880, 3.0}, {0.0, 2160, 2.0},          {-5.0, 1440, 1.5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZoomForScreen(c.Dpi, c.Height), c.Zoom)
        << (c.Dpi ? std::to_string(*c.Dpi) : "no dpi") << ", " << c.Height;
}

TEST(HelpViewer, ALongLineIsNotCutAt600Pixels) {
  // Declared before the viewer and therefore destroyed after it.
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  std::string error;
  ASSERT_TRUE(OpenFltkDisplay(error)) << error;
  const std::filesystem::path book = std::filesystem::absolute("wide-book.html");
  std::string longLine;
  // Gives 270 characters with spaces to break at; the run of 200 x below has none.
  for (int i = 0; i < 40; ++i) longLine += "word" + std::to_string(i) + " ";
  std::ofstream(book) << "<html><head><title>Wide</title></head><body><p>" << longLine
                      << "</p><pre>\n"
                      << longLine << "\n"
                      << std::string(200, 'x') << "\n</pre></body></html>";
  THelpViewer viewer;
  ASSERT_TRUE(viewer.Show(book.string()));
  // Growing and then shrinking shows that lines are broken anew each time: breaks made for 1000
  // pixels would be too long for 400.
  for (const int width : {600, 1000, 400}) {
    viewer.Resize(width, 400);
    // Lets FLTK handle pending events and redraws before the width is measured.
    Fl::check();
    EXPECT_EQ(viewer.HiddenOnTheRight(), 0) << width;
  }
  viewer.Hide();
}

}  // namespace
