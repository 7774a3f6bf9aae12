#include "platform/ui/fltk/FltkDisplay.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

bool Lost = false;
std::function<void()> OnLost;

int NoteIOError(Display*) {
  Lost = true;
  return 0;
}

// The library calls this where it would otherwise exit; returning makes every
// later call on the display return at once.
void StayAfterIOError(Display*, void*) {
  Lost = true;
  if (auto onLost = std::exchange(OnLost, nullptr)) onLost();
}

// The opening itself has no time limit: a server that takes the connection
// and never answers would hold the program before it shows anything. So it
// runs on a thread of its own, which is left behind if the server stays
// silent; the process then ends with the error for no display.
Display* OpenWithinLimit(bool& silent) {
  struct TOpening {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    Display* Opened = nullptr;
  };
  auto opening = std::make_shared<TOpening>();
  std::thread([opening] {
    Display* display = XOpenDisplay(nullptr);
    const std::lock_guard lock(opening->Lock);
    opening->Opened = display;
    opening->Finished = true;
    opening->Done.notify_one();
  }).detach();
  std::unique_lock lock(opening->Lock);
  silent = !opening->Done.wait_for(lock, DisplayAnswerLimit, [&] { return opening->Finished; });
  return silent ? nullptr : opening->Opened;
}

}  // namespace

bool OpenFltkDisplay(std::string& error) {
  if (fl_display) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "no display: DISPLAY is not set";
    return false;
  }
  // FLTK's own opening ends the process when it fails, so it is opened here
  // and handed over.
  bool silent = false;
  Display* display = OpenWithinLimit(silent);
  if (!display) {
    error = std::string("cannot open display \"") + name + "\"";
    if (silent)
      error += ": no answer within " + std::to_string(DisplayAnswerLimit.count()) + " seconds";
    return false;
  }
  XSetIOErrorHandler(NoteIOError);
  XSetIOErrorExitHandler(display, StayAfterIOError, nullptr);
  fl_open_display(display);
  return true;
}

void WhenFltkDisplayLost(std::function<void()> onLost) { OnLost = std::move(onLost); }

bool FltkDisplayLost() { return Lost; }

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps the patterns that Xft matched fonts with in caches it never
// frees, which LeakSanitizer reports at exit. The suppression lives here, with
// the display that brings fontconfig in, so that every program and test that
// opens a window under the sanitizer has it without a file to pass around.
// Weak, because a program that also plots brings a list of its own that holds
// this one too, and a process has one list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
