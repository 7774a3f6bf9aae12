#pragma once
// The help engine of the window: the help book, an HTML file, in a window of
// its own that FLTK's help view shows, opened at its first page.

#include <memory>
#include <string>

class Fl_Double_Window;
class Fl_Help_View;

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

 private:
  std::unique_ptr<Fl_Double_Window> Window;
  // Goes before the window, and takes itself out of it as it goes.
  std::unique_ptr<Fl_Help_View> View;
};
