#pragma once
// The help engine of the window: the help book, an HTML file, in a window of
// its own that FLTK's help view shows, opened at its first page.
//
// FLTK's view lays every paragraph out to the width of the widest
// preformatted line, so one long example line would cut all the text on the
// right. The book's preformatted lines are therefore broken to the window's
// width before it is shown, again whenever the window changes width.

#include <memory>
#include <string>

class Fl_Help_View;
class THelpWindow;

// `html` with every line inside <pre> longer than `columns` characters (tags
// not counted, an entity counted as one) broken at its last space before
// that, or at `columns` where there is none; continued lines are indented by
// two spaces. Text outside <pre> is left as it is.
std::string WrapPreformatted(const std::string& html, int columns);

class THelpViewer {
 public:
  THelpViewer();
  ~THelpViewer();
  THelpViewer(const THelpViewer&) = delete;
  THelpViewer& operator=(const THelpViewer&) = delete;

  // Loads the book and shows it; false when the file cannot be read.
  bool Show(const std::string& path);
  void Hide();
  bool Shown() const;
  void Resize(int width, int height);
  // How far the text reaches past the view's right edge, in pixels; 0 when
  // every line fits.
  int HiddenOnTheRight() const;

 private:
  friend class THelpWindow;
  // Lays the book out again for the view's width; keeps the place read.
  void Rewrap();

  std::unique_ptr<THelpWindow> Window;
  // Goes before the window, and takes itself out of it as it goes.
  std::unique_ptr<Fl_Help_View> View;
  std::string Book;
  int WrappedColumns = 0;
};
