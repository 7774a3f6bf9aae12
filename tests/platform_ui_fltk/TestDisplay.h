#pragma once
// A virtual X display for the window tests and the tools that look at it and
// work it as a person would: xdotool for the pointer and the window's size,
// ImageMagick for screenshots. Every wait polls against a deadline, so a slow
// machine only takes longer.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Runs a program (no shell) and returns its standard output; nullopt when it
// could not be started or did not exit with 0. Each run is bounded in time.
std::optional<std::string> RunTool(const std::vector<std::string>& argv,
                                   std::chrono::seconds limit = std::chrono::seconds(30));

// An Xvfb server on a display number it chooses itself, so tests running side
// by side never meet; DISPLAY points at it while it lives.
class TVirtualDisplay {
 public:
  TVirtualDisplay();
  ~TVirtualDisplay();
  TVirtualDisplay(const TVirtualDisplay&) = delete;
  TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

  bool Ready() const { return !Name.empty(); }
  const std::string& DisplayName() const { return Name; }
  const std::string& Failure() const { return Error; }
  // Ends the server now, as a display that goes away under its clients.
  void Stop();

 private:
  pid_t Server = -1;
  std::string LogPath;
  std::string Name;
  std::string Error;
};

struct TRgb {
  unsigned R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};
std::string ToString(const TRgb& c);

struct TScreenshot {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // rows of R, G, B
  TRgb At(int x, int y) const;
};

// The window and what can be done to it, by its X window id.
class TWindowDriver {
 public:
  // Waits for a visible window whose title matches exactly.
  static std::optional<TWindowDriver> Find(const std::string& title, std::chrono::seconds limit);

  std::optional<std::pair<int, int>> Size() const;
  // Where the window is on the screen.
  std::optional<std::pair<int, int>> Position() const;
  // Waits until the window has that size; the last size seen otherwise.
  bool WaitForSize(int width, int height, std::chrono::seconds limit) const;
  bool MoveTo(int x, int y) const;
  bool Click(int x, int y) const;
  bool DoubleClick(int x, int y) const;
  bool RightClick(int x, int y) const;
  // A key as xdotool names it ("l", "shift+h", "Return"), sent to the window.
  bool Key(const std::string& key) const;
  // Saves the window as PNG under the given path and reads it back.
  std::optional<TScreenshot> Shoot(const std::string& path) const;
  // Shoots until the pixel has the colour or the time is up; the last shot
  // stays at the path either way.
  bool WaitForPixel(int x, int y, TRgb colour, const std::string& path, std::chrono::seconds limit,
                    TRgb* last = nullptr) const;

  // "root" for the whole screen, where menus and boxes of every window show.
  std::string Id;
};
