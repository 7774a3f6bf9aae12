#include "platform/ui/fltk/FltkDisplay.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>

bool OpenFltkDisplay(std::string& error) {
  if (fl_display) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "no display: DISPLAY is not set";
    return false;
  }
  // FLTK's own opening ends the process when it fails, so it is opened here
  // and handed over.
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = std::string("cannot open display \"") + name + "\"";
    return false;
  }
  fl_open_display(display);
  return true;
}

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps the patterns that Xft matched fonts with in caches it never
// frees, which LeakSanitizer reports at exit. The suppression lives here, with
// the display that brings fontconfig in, so that every program and test that
// opens a window under the sanitizer has it without a file to pass around.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
