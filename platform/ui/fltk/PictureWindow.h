#pragma once
// A window of its own that shows a picture file beside the meter: the plot of
// a sweep, as the plotting library wrote it. Showing another picture replaces
// the one shown; closing the window only hides it.
//
//   TPictureWindow plot;
//   plot.Show("speaker.png", "speaker.png - sweep");

#include <memory>
#include <string>

class TPictureWindow {
 public:
  TPictureWindow();
  ~TPictureWindow();
  TPictureWindow(const TPictureWindow&) = delete;
  TPictureWindow& operator=(const TPictureWindow&) = delete;

  // False when the file is no PNG image that can be read.
  bool Show(const std::string& pngFile, const std::string& title);
  bool Shown() const;

 private:
  struct TParts;
  std::unique_ptr<TParts> Parts;
};
