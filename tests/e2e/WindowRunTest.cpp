// The meter's window as a person meets it, on a virtual display: found by its
// title, of the laid-out size, the calibrate button lit under the pointer once
// results show, the knob's dot moved by a click on L, the diagnostics panel
// opened by a double click on the emblem, and a normal close after the last
// buffer asked for. The screenshots stay in the build tree as the test's output.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "TestDisplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr TRgb ButtonColour{0xEF, 0xEF, 0xAF};
constexpr TRgb ButtonLitColour{0xFF, 0xFF, 0x4F};
constexpr TRgb DotColour{0x00, 0x00, 0x80};

std::string SizeOf(const TWindowDriver& window) {
  const auto size = window.Size();
  return size ? std::to_string(size->first) + "x" + std::to_string(size->second) : "unknown";
}

std::string Shot(const std::string& name) {
  const fs::path dir = fs::path(BRINDAVEL_E2E_OUTPUT) / "window";
  fs::create_directories(dir);
  return (dir / (name + ".png")).string();
}

TEST(WindowRun, FoundByItsTitleLitUnderThePointerAndWorkedByClicks) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate", "100nF", "--buffers", "80"};
  launch.Directory = dir.Path();
  TProgram program(launch);
  ASSERT_TRUE(program.Started()) << program.Err();

  // 80 buffers last about 30 s in real time; every step below fits well
  // within them, and each has its own deadline.
  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  ASSERT_TRUE(window) << "no window titled Brindavel v1.05; " << program.Err();
  EXPECT_TRUE(window->WaitForSize(369, 84, 20s)) << "size " << SizeOf(*window);
  // The class the desktop entry names, so the taskbar groups the two.
  const auto byClass = RunTool({"xdotool", "search", "--class", "^brindavel$"});
  ASSERT_TRUE(byClass);
  EXPECT_NE(byClass->find(window->Id), std::string::npos) << *byClass;

  // The calibrate button shows with the first result and lights under the
  // pointer from then on. Each small move over its label is a mouse move.
  const auto lightBy = Clock::now() + 40s;
  bool lit = false;
  TRgb seen;
  for (int step = 0; !lit && Clock::now() < lightBy; ++step) {
    ASSERT_TRUE(window->MoveTo(116 + step % 2, 66));
    lit = window->WaitForPixel(83, 66, ButtonLitColour, Shot("calibrate-lit"), 1s, &seen);
  }
  EXPECT_TRUE(lit) << "CalShape at 83,66 is " << ToString(seen) << ", not #FFFF4F";

  // A click on L moves the knob's dot from beside C to beside L.
  ASSERT_TRUE(window->MoveTo(60, 80));
  EXPECT_TRUE(window->WaitForPixel(336, 42, DotColour, Shot("dot-at-C"), 20s, &seen))
      << "the dot beside C: " << ToString(seen);
  ASSERT_TRUE(window->Click(351, 64));
  EXPECT_TRUE(window->WaitForPixel(330, 53, DotColour, Shot("dot-at-L"), 20s, &seen))
      << "the dot beside L: " << ToString(seen);
  EXPECT_TRUE(window->WaitForPixel(336, 42, ButtonColour, Shot("dot-at-L"), 20s, &seen))
      << "the knob where the dot was: " << ToString(seen);

  // A double click on the emblem opens the diagnostics panel below.
  ASSERT_TRUE(window->DoubleClick(31, 42));
  EXPECT_TRUE(window->WaitForSize(369, 176, 20s)) << "size " << SizeOf(*window);
  window->Shoot(Shot("diagnostics-open"));

  const TProgramResult r = program.Finish(Clock::now() + 120s);
  EXPECT_FALSE(r.TimedOut) << "closes by itself after 80 buffers";
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
}

}  // namespace

namespace {

TEST(WindowRun, CommandsTypedInTheTerminalWorkTheWindow) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate", "100nF", "--buffers", "20"};
  launch.Directory = dir.Path();
  launch.Input = "wait 2\ndiagnostics\nhelp\n";
  TProgram program(launch);
  ASSERT_TRUE(program.Started()) << program.Err();

  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  ASSERT_TRUE(window) << "no window titled Brindavel v1.05; " << program.Err();
  EXPECT_TRUE(window->WaitForSize(369, 176, 30s)) << "size " << SizeOf(*window);
  const auto book = TWindowDriver::Find("Brindavel help", 30s);
  EXPECT_TRUE(book) << "the help book's window";
  if (book) book->Shoot(Shot("help-book"));

  const TProgramResult r = program.Finish(Clock::now() + 120s);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("  wait-for TEXT "), std::string::npos) << "help lists the commands";
}

}  // namespace

namespace {

// The sweep's window, titled with the part and the date.
const std::string SweepTitle = "sweep: 1k\\+100nF - [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}";

// Pixels of the colour |Z| is drawn in.
int MagnitudePixels(const TScreenshot& shot) {
  int n = 0;
  for (int y = 0; y < shot.Height; ++y)
    for (int x = 0; x < shot.Width; ++x) n += shot.At(x, y) == TRgb{0x00, 0x00, 0xC0};
  return n;
}

// Either method: the steps of one tone after another, or many tones at once.
class WindowSweep : public testing::TestWithParam<const char*> {};

TEST_P(WindowSweep, EndsInAWindowOfItsPlot) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate", "1k+100nF", "--fast",         "--sweep",
                 "210:2100:5",      "--output",   "w.csv",    "--sweep-method", GetParam()};
  launch.Directory = dir.Path();
  TProgram program(launch);
  ASSERT_TRUE(program.Started()) << program.Err();

  const auto plot = TWindowDriver::Find(SweepTitle, 60s);
  ASSERT_TRUE(plot) << "no sweep window; " << program.Out() << program.Err();
  ASSERT_TRUE(program.WaitForOutput("sweep written to", Clock::now() + 60s)) << program.Out();
  plot->Shoot(Shot(std::string(GetParam()) == "stepped" ? "sweep-plot" : "sweep-plot-multitone"));
  EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / "w.svg"));
  // Beside the meter, not over it.
  const auto meter = TWindowDriver::Find("Brindavel v1.05", 10s);
  ASSERT_TRUE(meter);
  const auto at = plot->Position(), size = plot->Size(), meterAt = meter->Position();
  ASSERT_TRUE(at && size && meterAt);
  const bool apart =
      at->first + size->first <= meterAt->first || at->first >= meterAt->first + 369 ||
      at->second + size->second <= meterAt->second || at->second >= meterAt->second + 84;
  EXPECT_TRUE(apart) << at->first << "," << at->second << " " << size->first << "x" << size->second;
  // The meter goes on after the sweep, until it is closed.
  program.Signal(SIGTERM);
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\nsweep written to w.csv, w.zma, w.png, w.svg\n"), std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("\npoint 5 of 5: "), std::string::npos) << r.Out;
}

INSTANTIATE_TEST_SUITE_P(Methods, WindowSweep, testing::Values("stepped", "multitone"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Dark pixels, as the findings' text is written in (with its smoothed edges).
int TextPixels(const TScreenshot& shot) {
  int n = 0;
  for (int y = 0; y < shot.Height; ++y)
    for (int x = 0; x < shot.Width; ++x) {
      const TRgb c = shot.At(x, y);
      n += c.R < 0x60 && c.G < 0x60 && c.B < 0x60;
    }
  return n;
}

// From the menu's dialog to points drawn while the sweep still runs, its
// stop from the menu's key, and the fit of what it measured.
TEST(WindowRun, ASweepFromTheMenuShowsItsPointsAsTheyCome) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate",     "1k+100nF",
                 "--fast",          "--sweep-method", "stepped"};
  launch.Directory = dir.Path();
  TProgram program(launch);
  ASSERT_TRUE(program.Started()) << program.Err();
  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  ASSERT_TRUE(window) << program.Err();
  ASSERT_TRUE(window->MoveTo(150, 30));
  ASSERT_TRUE(window->Key("w"));
  const auto dialog = TWindowDriver::Find("sweep", 20s);
  ASSERT_TRUE(dialog) << "no sweep dialog";
  dialog->Shoot(Shot("sweep-dialog"));
  // Without a window manager the keyboard follows the pointer. The first
  // field's value is chosen whole, so typing replaces it.
  ASSERT_TRUE(dialog->MoveTo(20, 20));
  for (const char* keys : {"100", "Tab", "20000", "Tab", "1000", "Tab", "m.csv", "Return"}) {
    const bool named = std::string(keys) == "Tab" || std::string(keys) == "Return";
    ASSERT_TRUE(RunTool(named ? std::vector<std::string>{"xdotool", "key", keys}
                              : std::vector<std::string>{"xdotool", "type", keys}));
  }
  ASSERT_TRUE(program.WaitForOutput("point 3 of ", Clock::now() + 60s)) << program.Out();
  const auto plot = TWindowDriver::Find(SweepTitle, 20s);
  ASSERT_TRUE(plot) << "no sweep window";
  bool drawn = false;
  const auto deadline = Clock::now() + 20s;
  while (!drawn && Clock::now() < deadline) {
    const auto shot = plot->Shoot(Shot("sweep-window-running"));
    drawn = shot && MagnitudePixels(*shot) > 20;
  }
  EXPECT_TRUE(drawn) << "no points drawn";
  EXPECT_EQ(program.Out().find("sweep written"), std::string::npos) << "ended too soon";
  ASSERT_TRUE(window->MoveTo(150, 30));
  ASSERT_TRUE(window->Key("shift+w"));
  EXPECT_TRUE(program.WaitForOutput("sweep written to m.csv", Clock::now() + 30s)) << program.Out();
  const auto done = plot->Shoot(Shot("sweep-window-done"));
  // The fit from the menu's key: its lines join the findings under the plot.
  ASSERT_TRUE(window->MoveTo(150, 30));
  ASSERT_TRUE(window->Key("shift+f"));
  EXPECT_TRUE(program.WaitForOutput("fit: model ", Clock::now() + 30s)) << program.Out();
  bool fitShown = false;
  const auto fitDeadline = Clock::now() + 20s;
  while (done && !fitShown && Clock::now() < fitDeadline) {
    const auto shot = plot->Shoot(Shot("sweep-window-fit"));
    fitShown = shot && TextPixels(*shot) > TextPixels(*done) + 50;
  }
  EXPECT_TRUE(fitShown) << "the fit's lines not in the sweep's window";
  window->Key("ctrl+q");
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("sweep 100 Hz to 20 kHz, "), std::string::npos) << r.Out;
}

TEST(WindowRun, EscapeStopsASweepAndKeepsItsPoints) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate", "1k+100nF", "--fast",         "--sweep",
                 "100:20000:1000",  "--output",   "e.csv",    "--sweep-method", "stepped"};
  launch.Directory = dir.Path();
  TProgram program(launch);
  ASSERT_TRUE(program.Started()) << program.Err();

  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  ASSERT_TRUE(window) << program.Err();
  ASSERT_TRUE(program.WaitForOutput("point 2 of ", Clock::now() + 60s)) << program.Out();
  window->Shoot(Shot("sweep-running"));
  ASSERT_TRUE(RunTool({"xdotool", "windowfocus", "--sync", window->Id}));
  ASSERT_TRUE(RunTool({"xdotool", "key", "--window", window->Id, "Escape"}));
  EXPECT_TRUE(program.WaitForOutput("sweep interrupted: ", Clock::now() + 30s)) << program.Out();
  program.Signal(SIGTERM);
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / "e.png"));
}

}  // namespace

namespace {

// The fields of the last whole row of the log, once it has one.
std::vector<std::string> LastLogRow(const fs::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (!in.eof()) last = line;
  std::vector<std::string> fields;
  std::stringstream row(last);
  for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
  return fields;
}

// Waits until the log's last row has `value` in column `column`.
bool WaitForLogField(const fs::path& log, std::size_t column, const std::string& value,
                     std::chrono::seconds limit, std::string& seen) {
  const auto deadline = Clock::now() + limit;
  do {
    const auto row = LastLogRow(log);
    seen = row.size() > column ? row[column] : "(no row)";
    if (seen == value) return true;
    std::this_thread::sleep_for(100ms);
  } while (Clock::now() < deadline);
  return false;
}

constexpr std::size_t ModeColumn = 1;
constexpr std::size_t FrequencyColumn = 2;
constexpr std::size_t ReferenceColumn = 3;
constexpr std::size_t ModelColumn = 5;
constexpr TRgb MenuColour{0xC0, 0xC0, 0xC0};

// The menu opens where the pointer is; its entries are about 21 pixels high,
// the first 10 below the pointer.
constexpr int MenuX = 150, MenuY = 30, EntryHeight = 21;
int EntryY(int index) { return MenuY + 10 + EntryHeight * index; }

TEST(WindowRun, TheRightButtonsMenuAndItsKeysWorkTheMeter) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  TTempDirectory dir;
  const fs::path log = fs::path(dir.Path()) / "menu.csv";
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate", "100nF", "--fast", "--log", log.string()};
  launch.Directory = dir.Path();
  TProgram program(launch);
  ASSERT_TRUE(program.Started()) << program.Err();
  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  ASSERT_TRUE(window) << program.Err();
  std::string seen;
  ASSERT_TRUE(WaitForLogField(log, ModelColumn, "P", 60s, seen)) << seen;

  // By mouse: model, then series in its submenu.
  ASSERT_TRUE(window->RightClick(MenuX, MenuY));
  // The menu is a window of its own, seen on the screen.
  const auto at = window->Position();
  ASSERT_TRUE(at);
  const TWindowDriver screen{"root"};
  TRgb colour;
  EXPECT_TRUE(screen.WaitForPixel(at->first + MenuX + 30, at->second + MenuY + 12, MenuColour,
                                  Shot("menu"), 10s, &colour))
      << ToString(colour);
  ASSERT_TRUE(window->MoveTo(MenuX + 10, EntryY(3)));
  std::this_thread::sleep_for(500ms);
  screen.Shoot(Shot("menu-model"));
  ASSERT_TRUE(window->MoveTo(MenuX + 240, EntryY(3)));
  ASSERT_TRUE(window->MoveTo(MenuX + 240, EntryY(4)));
  ASSERT_TRUE(RunTool({"xdotool", "click", "1"}));
  EXPECT_TRUE(WaitForLogField(log, ModelColumn, "S", 30s, seen)) << "model " << seen;

  // By keys: L, and the 100 ohm reference.
  ASSERT_TRUE(window->MoveTo(MenuX, MenuY));
  ASSERT_TRUE(window->Key("l"));
  EXPECT_TRUE(WaitForLogField(log, ModeColumn, "L", 30s, seen)) << "mode " << seen;
  EXPECT_TRUE(window->WaitForPixel(330, 53, DotColour, Shot("menu-dot-at-L"), 20s, &colour))
      << "the dot beside L: " << ToString(colour);
  ASSERT_TRUE(window->Key("shift+h"));
  EXPECT_TRUE(WaitForLogField(log, ReferenceColumn, "100", 30s, seen)) << "reference " << seen;

  // The standard 1 kHz by its key.
  ASSERT_TRUE(window->Key("3"));
  EXPECT_TRUE(WaitForLogField(log, FrequencyColumn, "1000", 30s, seen)) << "frequency " << seen;

  // A command the engine refuses now is refused in the window too, in its words.
  ASSERT_TRUE(window->Key("shift+x"));
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline && program.Err().find("no calibration runs") == std::string::npos)
    program.WaitForOutput("\x01", Clock::now() + 200ms);
  EXPECT_NE(program.Err().find("calibrate cancel: no calibration runs"), std::string::npos)
      << program.Err();
  // The refusal's window asks nothing, so the meter goes on measuring.
  const auto rows = [&log] {
    std::ifstream in(log);
    return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
  };
  const auto before = rows();
  const auto until = Clock::now() + 20s;
  while (rows() <= before + 2 && Clock::now() < until) std::this_thread::sleep_for(100ms);
  EXPECT_GT(rows(), before + 2) << "the meter stopped while the refusal showed";

  // The window is gone before the keys are let go, which xdotool reports.
  window->Key("ctrl+q");
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

}  // namespace

namespace {

// The window of one zoom, shot once it shows a value.
std::optional<TScreenshot> ShootAtZoom(const std::string& zoom, int width, int height,
                                       const std::string& part = "100nF") {
  TTempDirectory dir;
  TProgramLaunch launch;
  launch.Argv = {BRINDAVEL_PROGRAM, "--simulate", part, "--fast", "--zoom", zoom};
  launch.Directory = dir.Path();
  TProgram program(launch);
  if (!program.Started()) return std::nullopt;
  const auto window = TWindowDriver::Find("Brindavel v1.05", 60s);
  if (!window || !window->WaitForSize(width, height, 20s)) return std::nullopt;
  // The value is drawn in the display's red once measuring has begun.
  // The value in the display's red, taller than the red "not calibrated !"
  // above it.
  const auto showsValue = [&](const TScreenshot& shot) {
    if (shot.Width != width) return false;
    int rows = 0;
    for (int y = 8 * height / 84; y < 48 * height / 84; ++y)
      for (int x = 0; x < width; ++x)
        if (shot.At(x, y).R > 150 && shot.At(x, y).G < 100 && shot.At(x, y).B < 100) {
          ++rows;
          break;
        }
    return rows >= 14 * height / 84;
  };
  const std::string path = Shot("zoom-" + zoom + "-" + part);
  const auto deadline = Clock::now() + 30s;
  std::optional<TScreenshot> shot;
  while (Clock::now() < deadline) {
    shot = window->Shoot(path);
    if (shot && showsValue(*shot)) break;
    std::this_thread::sleep_for(200ms);
  }
  program.Signal(SIGTERM);
  program.Finish(Clock::now() + 30s);
  return shot;
}

TEST(WindowRun, ZoomTwoIsTheLayoutTwiceAsLarge) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  const auto one = ShootAtZoom("1", 369, 84);
  const auto two = ShootAtZoom("2", 738, 168);
  ASSERT_TRUE(one && two);
  ASSERT_EQ(two->Width, 738);
  ASSERT_EQ(two->Height, 168);
  // The mean of each four pixels at zoom 2 against the pixel at zoom 1, or
  // one beside it: fonts are drawn afresh at each size, so a glyph's edge
  // may fall a pixel over.
  const auto near = [](const TRgb& a, const TRgb& mean) {
    const auto close = [](unsigned u, unsigned v) { return u + 64 >= v && v + 64 >= u; };
    return close(a.R, mean.R) && close(a.G, mean.G) && close(a.B, mean.B);
  };
  int differing = 0;
  for (int y = 0; y < one->Height; ++y)
    for (int x = 0; x < one->Width; ++x) {
      TRgb mean;
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const TRgb p = two->At(2 * x + dx, 2 * y + dy);
        mean.R += p.R, mean.G += p.G, mean.B += p.B;
      }
      mean = {mean.R / 4, mean.G / 4, mean.B / 4};
      bool matched = false;
      for (int ny = std::max(0, y - 1); ny <= std::min(one->Height - 1, y + 1); ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(one->Width - 1, x + 1); ++nx)
          matched = matched || near(one->At(nx, ny), mean);
      if (!matched) ++differing;
    }
  EXPECT_LT(differing, one->Width * one->Height / 25) << "pixels that differ: " << differing;
}

}  // namespace

namespace {

// The tail of the µ reaches below the line the digits stand on; the value is
// raised so that its ink stays clear of the second line at every zoom.
TEST(WindowRun, TheMicroSignNeverTouchesTheSecondLine) {
  TVirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Failure();
  // Zoom 3 is wider than the virtual screen; the rule scales with the rest.
  for (const auto& [zoom, scale] : {std::pair{"1", 1.0}, {"1.5", 1.5}, {"2", 2.0}}) {
    const int width = static_cast<int>(std::lround(369 * scale));
    const int height = static_cast<int>(std::lround(84 * scale));
    const auto shot = ShootAtZoom(zoom, width, height, "10uF");
    ASSERT_TRUE(shot) << zoom;
    // Inside the display panel: the value's red and the second line's navy.
    int lowestRed = -1, highestNavy = height;
    for (int y = static_cast<int>(8 * scale); y < static_cast<int>(48 * scale); ++y)
      for (int x = static_cast<int>(66 * scale); x < static_cast<int>(284 * scale); ++x) {
        const TRgb p = shot->At(x, y);
        if (p.R > 150 && p.G < 90 && p.B < 90) lowestRed = std::max(lowestRed, y);
        if (p.B > 100 && p.R < 80 && p.G < 80) highestNavy = std::min(highestNavy, y);
      }
    ASSERT_GE(lowestRed, 0) << zoom;
    EXPECT_LT(lowestRed + 1, highestNavy) << "zoom " << zoom;
  }
}

}  // namespace
