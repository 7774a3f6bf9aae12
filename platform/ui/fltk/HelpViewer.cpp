#include "platform/ui/fltk/HelpViewer.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>

THelpViewer::THelpViewer() = default;

THelpViewer::~THelpViewer() = default;

bool THelpViewer::Show(const std::string& path) {
  if (!Window) {
    Window = std::make_unique<Fl_Double_Window>(640, 520, "Help");
    View = std::make_unique<Fl_Help_View>(0, 0, 640, 520);
    Window->resizable(View.get());
    Window->end();
  }
  if (View->load(path.c_str()) != 0) return false;
  View->topline(0);
  Window->copy_label(View->title() && *View->title() ? View->title() : "Help");
  Window->show();
  return true;
}

void THelpViewer::Hide() {
  if (Window) Window->hide();
}

bool THelpViewer::Shown() const { return Window && Window->shown(); }
