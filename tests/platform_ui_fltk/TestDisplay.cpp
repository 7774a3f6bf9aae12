/*
 * Starts a private X server and drives windows on it by running command-line tools as child
 * processes. RunTool spawns a program, collects its output under a deadline and reaps it; the
 * window driver is built on it, turning an exit status other than 0 into an empty result or false.
 * TVirtualDisplay must be constructed first, because it sets DISPLAY in this process's
 * environment, which each tool spawned later inherits. The waiting methods repeat a query with
 * short sleeps between, so they try at least once even with a limit of zero.
 */
#include "TestDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings of argv, so that vector must outlive the result and stay
// unchanged until the spawn is done. The closing null is what ends the list for posix_spawnp.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

// Reads from fd until it ends or the deadline passes; false on the deadline.
bool ReadAll(int fd, std::string& out, Clock::time_point deadline, bool stopAtNewline = false) {
  char bytes[4096];
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than a millisecond left already counts as the deadline.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes mean that every write end is closed; a read error ends the loop the same way,
    // with what came so far left in out.
    if (got <= 0) return true;
    out.append(bytes, static_cast<std::size_t>(got));
    if (stopAtNewline && out.find('\n') != std::string::npos) return true;
  }
}

// Waits for a child until the deadline, then kills it; its exit status, or -1.
int Reap(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (true) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    // A child ended by a signal has no exit status and gives -1, so callers that want 0 take it as
    // a failure.
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      // The killed child still has to be collected, or it would stay behind as a zombie; after
      // SIGKILL this wait may block.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The pause between two tries of a do-while loop: false once the deadline has passed, which ends
// the loop. A pause begun just before the deadline still allows one more try after it.
bool Sleep(Clock::time_point deadline) {
  if (Clock::now() >= deadline) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return true;
}

}  // namespace

std::optional<std::string> RunTool(const std::vector<std::string>& argv,
                                   std::chrono::seconds limit) {
  int out[2];
  // Both ends close on exec, so the child keeps only the copy that adddup2 puts on its standard
  // output, where the flag is not set.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t child = -1;
  std::vector<char*> args = ArgvOf(argv);
  const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end open, ReadAll would never see the end of the output.
  close(out[1]);
  if (failed != 0) {
    close(out[0]);
    return std::nullopt;
  }
  const auto deadline = Clock::now() + limit;
  std::string text;
  ReadAll(out[0], text, deadline);
  close(out[0]);
  // The deadline is shared with the reading: a tool still running when ReadAll gave up is killed
  // here at once, and its partial text is dropped.
  if (Reap(child, deadline) != 0) return std::nullopt;
  return text;
}

TVirtualDisplay::TVirtualDisplay() {
  // The server writes the display number it took to this pipe once it takes
  // connections, which is the one sure sign that it is ready.
  int ready[2];
  if (pipe(ready) != 0) {
    Error = "no pipe";
    return;
  }
  // Only the read end closes on exec. The write end must stay open in the server, which is given
  // its number as an argument.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  // The server's own words go to a file of its own in the temporary folder,
  // never into the folder a test runs in; it is kept only when the server
  // did not come up, for the reason.
  LogPath = (std::filesystem::temp_directory_path() / "brindavel-xvfb-XXXXXX.log").string();
  // Fills in the six X's in place, so LogPath then holds the real name; 4 is the length of ".log".
  const int log = mkstemps(LogPath.data(), 4);
  if (log < 0) {
    close(ready[0]);
    close(ready[1]);
    LogPath.clear();
    Error = "cannot make a file for the log of Xvfb";
    return;
  }
  const std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                      "-screen",   "0",          "1024x768x24",
                                      "-nolisten", "tcp",        "-noreset"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
  std::vector<char*> args = ArgvOf(argv);
  const int failed = posix_spawnp(&Server, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(log);
  // With this copy closed, a server that dies early ends the pipe, and the read below returns
  // without waiting out its 60 seconds.
  close(ready[1]);
  if (failed != 0) {
    Server = -1;
    close(ready[0]);
    Error = "cannot start Xvfb (is it installed?)";
    return;
  }
  std::string number;
  ReadAll(ready[0], number, Clock::now() + std::chrono::seconds(60), true);
  close(ready[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    Error = "Xvfb did not report a display (see " + LogPath + ")";
    return;
  }
  // A reported "99\n" becomes ":99". A filled Name is also what Ready() tests, so it is set only
  // here, after every failure has returned.
  Name = ":" + number;
  setenv("DISPLAY", Name.c_str(), 1);
}

TVirtualDisplay::~TVirtualDisplay() {
  Stop();
  std::error_code ignored;
  // Stop leaves Name alone, so Ready() still tells whether the server once came up. An empty log
  // explains nothing and goes too.
  if (!LogPath.empty() && (Ready() || std::filesystem::is_empty(LogPath, ignored)))
    std::filesystem::remove(LogPath, ignored);
}

void TVirtualDisplay::Stop() {
  // Makes a second call harmless and keeps -1 from kill, which would take it as every process it
  // may signal.
  if (Server <= 0) return;
  kill(Server, SIGTERM);
  Reap(Server, Clock::now() + std::chrono::seconds(10));
  Server = -1;
}

// Two hex digits for each part, so 255, 128, 0 gives "#FF8000".
std::string ToString(const TRgb& c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.R, c.G, c.B);
  return text;
}

TRgb TScreenshot::At(int x, int y) const {
  // A point outside the picture reads as black, the default TRgb.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return {};
  // Three bytes a pixel, row by row: in a picture 10 wide, (2, 1) starts at (1 * 10 + 2) * 3 = 36.
  const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3;
  return {Pixels[at], Pixels[at + 1], Pixels[at + 2]};
}

std::optional<TWindowDriver> TWindowDriver::Find(const std::string& title,
                                                 std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  do {
    // xdotool takes the name as a regular expression; the anchors turn away titles that merely
    // contain it. Of several ids the first is used.
    auto found = RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (found && !found->empty()) {
      std::istringstream ids(*found);
      TWindowDriver driver;
      ids >> driver.Id;
      return driver;
    }
  } while (Sleep(deadline));
  return std::nullopt;
}

namespace {

// Two of the values xdotool gives for the window's geometry.
std::optional<std::pair<int, int>> Geometry(const std::string& id, const std::string& first,
                                            const std::string& second) {
  auto shell = RunTool({"xdotool", "getwindowgeometry", "--shell", id});
  if (!shell) return std::nullopt;
  std::istringstream lines(*shell);
  std::string line;
  std::optional<int> a, b;
  while (std::getline(lines, line)) {
    // The "=" belongs to the match, so that "X" fits only the line "X=...". For "WIDTH=640" the
    // number starts at 5 + 1 = 6.
    if (line.starts_with(first + "=")) a = std::atoi(line.c_str() + first.size() + 1);
    if (line.starts_with(second + "=")) b = std::atoi(line.c_str() + second.size() + 1);
  }
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

}  // namespace

std::optional<std::pair<int, int>> TWindowDriver::Size() const {
  auto size = Geometry(Id, "WIDTH", "HEIGHT");
  if (!size || size->first < 0 || size->second < 0) return std::nullopt;
  return size;
}

// Unlike a size, a position may be negative, for a window partly off the left or top edge.
std::optional<std::pair<int, int>> TWindowDriver::Position() const {
  return Geometry(Id, "X", "Y");
}

bool TWindowDriver::WaitForSize(int width, int height, std::chrono::seconds limit) const {
  const auto deadline = Clock::now() + limit;
  do {
    // An empty Size() equals no pair, so a failed query is just tried again.
    if (Size() == std::make_pair(width, height)) return true;
  } while (Sleep(deadline));
  return false;
}

bool TWindowDriver::MoveTo(int x, int y) const {
  return RunTool({"xdotool", "mousemove", "--window", Id, std::to_string(x), std::to_string(y)})
      .has_value();
}

// A press where the last one was, within a second, counts as the second of a
// double click, even in another window; a step aside first makes it a new one.
bool TWindowDriver::Click(int x, int y) const {
  // The step goes left, or right near the left edge: 25 comes from 15, but 4 from 14, so x does
  // not turn negative. A failed move leaves out the press.
  return MoveTo(x > 10 ? x - 10 : x + 10, y) && MoveTo(x, y) &&
         RunTool({"xdotool", "click", "1"}).has_value();
}

bool TWindowDriver::DoubleClick(int x, int y) const {
  // The step aside parts this pair from an earlier click; its own two presses are 80 ms apart at
  // the same point.
  return MoveTo(x > 10 ? x - 10 : x + 10, y) && MoveTo(x, y) &&
         RunTool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}).has_value();
}

bool TWindowDriver::RightClick(int x, int y) const {
  return MoveTo(x > 10 ? x - 10 : x + 10, y) && MoveTo(x, y) &&
         RunTool({"xdotool", "click", "3"}).has_value();
}

bool TWindowDriver::Key(const std::string& key) const {
  return RunTool({"xdotool", "key", "--window", Id, key}).has_value();
}

std::optional<TScreenshot> TWindowDriver::Shoot(const std::string& path) const {
  if (!RunTool({"import", "-window", Id, path})) return std::nullopt;
  auto ppm = RunTool({"convert", path, "-depth", "8", "ppm:-"});
  if (!ppm) return std::nullopt;
  // P6, width, height, 255, one blank, then the pixels.
  std::istringstream header(*ppm);
  std::string magic;
  TScreenshot shot;
  int maxValue = 0;
  header >> magic >> shot.Width >> shot.Height >> maxValue;
  if (magic != "P6" || maxValue != 255 || shot.Width <= 0 || shot.Height <= 0) return std::nullopt;
  // Reading 255 stops at the blank after it, hence the 1. For "P6\n4 2\n255\n" tellg gives 10, the
  // pixels start at 11, and 4 * 2 * 3 = 24 bytes must follow.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  const std::size_t bytes = static_cast<std::size_t>(shot.Width) * shot.Height * 3;
  if (ppm->size() < start + bytes) return std::nullopt;
  shot.Pixels.assign(ppm->begin() + static_cast<std::ptrdiff_t>(start),
                     ppm->begin() + static_cast<std::ptrdiff_t>(start + bytes));
  return shot;
}

bool TWindowDriver::WaitForPixel(int x, int y, TRgb colour, const std::string& path,
                                 std::chrono::seconds limit, TRgb* last) const {
  const auto deadline = Clock::now() + limit;
  do {
    if (auto shot = Shoot(path)) {
      const TRgb seen = shot->At(x, y);
      // Written for each shot that worked, so a caller can report the colour seen at the end; it
      // stays untouched if none did.
      if (last) *last = seen;
      if (seen == colour) return true;
    }
  } while (Sleep(deadline));
  return false;
}
