/*
 * Shows a PNG file in a window of the picture's own size. Show loads the image before it touches
 * the window, so a file that fails leaves the earlier picture in place.
 */
#include "platform/ui/fltk/PictureWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_PNG_Image.H>

// Destroyed in reverse: the box leaves the window first, then the image it
// drew goes, then the window.
struct TPictureWindow::TParts {
  std::unique_ptr<Fl_Double_Window> Window;
  std::unique_ptr<Fl_PNG_Image> Image;
  std::unique_ptr<Fl_Box> Box;
};

TPictureWindow::TPictureWindow() : Parts(std::make_unique<TParts>()) {}

TPictureWindow::~TPictureWindow() = default;

bool TPictureWindow::Show(const std::string& pngFile, const std::string& title) {
  auto image = std::make_unique<Fl_PNG_Image>(pngFile.c_str());
  if (image->fail() != 0 || image->w() <= 0 || image->h() <= 0) return false;
  // Drops the earlier window, image and box together.
  Parts = std::make_unique<TParts>();
  Parts->Window = std::make_unique<Fl_Double_Window>(image->w(), image->h());
  Parts->Window->copy_label(title.c_str());
  Parts->Box = std::make_unique<Fl_Box>(0, 0, image->w(), image->h());
  Parts->Box->image(image.get());
  Parts->Window->end();
  // The box holds a plain pointer to the image; moving the owner leaves that address valid.
  Parts->Image = std::move(image);
  Parts->Window->show();
  return true;
}

bool TPictureWindow::Shown() const { return Parts->Window && Parts->Window->shown(); }
