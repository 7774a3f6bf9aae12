/*
 * Shows an HTML book in an FLTK help view with its preformatted lines cut to the view's width.
 * Show reads the file twice: through the view, which takes the title from it, and as raw text kept
 * in Book. Rewrap turns the view's width into a column count and hands the view a wrapped copy of
 * Book. THelpWindow calls Rewrap again when its width changes; as Book itself stays unwrapped, a
 * wider window gets its long lines back.
 */
#include "platform/ui/fltk/HelpViewer.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

constexpr int StartWidth = 640;
constexpr int StartHeight = 520;
// The view's own margins and its vertical scroll bar, which always shows on
// a book longer than the window.
constexpr int ViewMargins = 8;
constexpr int ContinuedIndent = 2;

// Ignores case by lowering the text alone, so `word` must be given in lower case.
bool StartsWithAt(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i]; ++i)
    if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
      return false;
  return true;
}

// One line of a <pre> block, broken into lines of at most `columns` shown
// characters.
std::string WrapLine(const std::string& line, int columns) {
  // With 10 columns, "aaaa bbbbbbbb" notes its space at 4 shown characters. At the sixth b 10 are
  // shown, so "aaaa" goes out, the five b's already taken move behind the indent, and shown
  // becomes 10 - 5 + 2 = 7.
  std::string out;
  std::string current;  // what goes on the line being filled
  int shown = 0;
  std::size_t lastSpace = std::string::npos;  // in `current`
  int shownAtSpace = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t end = i + 1;
    bool counts = true;
    // A tag is copied whole and uncounted, so no break falls inside it; one left open takes the
    // rest of the line.
    if (line[i] == '<') {
      end = line.find('>', i);
      end = end == std::string::npos ? line.size() : end + 1;
      counts = false;
    } else if (line[i] == '&') {
      const std::size_t semi = line.find(';', i);
      if (semi != std::string::npos && semi - i <= 10) end = semi + 1;
    }
    if (counts && shown >= columns) {
      // Break at the last space, or here when the line has none.
      std::string rest;
      if (lastSpace != std::string::npos) {
        rest = current.substr(lastSpace + 1);
        current.erase(lastSpace);
        shown -= shownAtSpace + 1;
      } else {
        shown = 0;
      }
      out += current + "\n";
      current = std::string(ContinuedIndent, ' ') + rest;
      shown += ContinuedIndent;
      lastSpace = std::string::npos;
    }
    // A space within a continued line's indent is no break point: breaking there would put out a
    // line of blanks.
    if (counts && line[i] == ' ' && shown > ContinuedIndent) {
      lastSpace = current.size();
      shownAtSpace = shown;
    }
    current.append(line, i, end - i);
    if (counts) ++shown;
    i = end;
  }
  return out + current;
}

}  // namespace

std::string WrapPreformatted(const std::string& html, int columns) {
  // Leaves at least 8 characters of text beside the indent, however narrow the window.
  columns = std::max(columns, ContinuedIndent + 8);
  std::string out;
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t open = at;
    while (open < html.size() && !(html[open] == '<' && StartsWithAt(html, open + 1, "pre")))
      ++open;
    if (open >= html.size()) break;
    const std::size_t body = html.find('>', open);
    if (body == std::string::npos) break;
    // A block without a closing tag runs to the end of the text.
    std::size_t close = body;
    while (close < html.size() && !(html[close] == '<' && StartsWithAt(html, close + 1, "/pre")))
      ++close;
    out.append(html, at, body + 1 - at);
    std::istringstream lines(html.substr(body + 1, close - body - 1));
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      if (!first) out += "\n";
      out += WrapLine(line, columns);
      first = false;
    }
    // getline swallows the last newline, so it is put back here.
    if (close > body + 1 && html[close - 1] == '\n') out += "\n";
    at = close;
  }
  out.append(html, at, std::string::npos);
  return out;
}

class THelpWindow : public Fl_Double_Window {
 public:
  THelpWindow(THelpViewer& viewer)
      : Fl_Double_Window(StartWidth, StartHeight, "Help"), Viewer(viewer) {}
  void resize(int x, int y, int w, int h) override {
    // Compared before the base class runs, which changes w() and resizes the view that Rewrap
    // measures.
    const bool wider = w != this->w();
    Fl_Double_Window::resize(x, y, w, h);
    if (wider) Viewer.Rewrap();
  }

 private:
  THelpViewer& Viewer;
};

THelpViewer::THelpViewer() = default;

THelpViewer::~THelpViewer() = default;

bool THelpViewer::Show(const std::string& path) {
  if (!Window) {
    Window = std::make_unique<THelpWindow>(*this);
    View = std::make_unique<Fl_Help_View>(0, 0, StartWidth, StartHeight);
    Window->resizable(View.get());
    Window->end();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || View->load(path.c_str()) != 0) return false;
  Book = text.str();
  // No real column count is 0, so this forces Rewrap to lay out the new book even at an unchanged
  // width.
  WrappedColumns = 0;
  Rewrap();
  View->topline(0);
  Window->copy_label(View->title() && *View->title() ? View->title() : "Help");
  Window->show();
  return true;
}

void THelpViewer::Rewrap() {
  if (!View || Book.empty()) return;
  // fl_width measures in the current font, so the font is set first. With a 16-pixel scroll bar, a
  // 640-pixel view has 608 pixels of room: 67 columns of 9 pixels.
  fl_font(FL_COURIER, View->textsize());
  const double charWidth = std::max(1.0, fl_width("0"));
  const int room = View->w() - Fl::scrollbar_size() - ViewMargins * 2;
  const int columns = std::max(1, static_cast<int>(room / charWidth));
  if (columns == WrappedColumns) return;
  WrappedColumns = columns;
  const int line = View->topline();
  // The book was loaded from its file first, so links within it still
  // resolve against its directory.
  View->value(WrapPreformatted(Book, columns).c_str());
  View->topline(line);
}

void THelpViewer::Hide() {
  if (Window) Window->hide();
}

bool THelpViewer::Shown() const { return Window && Window->shown(); }

void THelpViewer::Resize(int width, int height) {
  if (Window) Window->size(width, height);
}

int THelpViewer::HiddenOnTheRight() const {
  if (!View) return 0;
  // The view scrolls no further right than its text reaches.
  const int was = View->leftline();
  // Asks for a position far to the right, reads back where the view stopped, then restores the old
  // one.
  View->leftline(1 << 20);
  const int hidden = View->leftline();
  View->leftline(was);
  return hidden;
}
