/*
 * Checks the FLTK view by working its window from outside, as a user would, on a virtual display.
 * The fixture builds a form and a view for each of its tests; the test's own thread then runs the
 * application loop, while in most of them a second thread finds the window by its title, moves the
 * pointer, clicks and reads pixels. What the handlers did comes back through atomics, which the
 * driver polls against a deadline because events are handled on the other thread. The tests about
 * typed lines replace the view with one that reads from a pipe.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "TestDisplay.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/fltk/FltkView.h"

namespace {

using std::chrono::seconds;

constexpr TColor WindowColour = RGB(159, 175, 159);
constexpr TColor DisplayColour = RGB(175, 175, 191);
constexpr TColor ButtonColour = RGB(239, 239, 175);
constexpr TColor ButtonLitColour = RGB(255, 255, 79);
// This colour and the emblem's plaque are not assigned to any control below; they are what the
// view itself is expected to paint for a progress bar and for the picture.
constexpr TColor ProgressFill = RGB(10, 36, 106);
constexpr TColor EmblemPlaque = RGB(60, 90, 60);
// Serves both as the form's caption and as the text by which the driver finds the window, so the
// two cannot drift apart.
const std::string Title = "Views demo";

TRgb Rgb(TColor c) { return {RedOf(c), GreenOf(c), BlueOf(c)}; }

// The meter's upper panel in small: a display with a progress bar over it, a
// button made of a transparent label over a rounded shape, a knob, a label
// hidden over a visible one, and the emblem that opens the lower panel.
class TDemoForm : public TForm {
 public:
  TProgressBar ProgressBar{"ProgressBar"};
  TShape ResultShape{"ResultShape"};
  TLabel InfoLabel{"InfoLabel"};
  TShape CalShape{"CalShape"};
  TLabel CalLabel{"CalLabel"};
  TLabel HelpLabel{"HelpLabel"};
  TLabel HiddenLabel{"HiddenLabel"};
  TShape KnobShape{"KnobShape"};
  TImage OrskImage{"OrskImage"};
  TShape LevelShape{"LevelShape"};
  TLabel InputLabel{"InputLabel"};

  // The handlers change these on the thread that runs the window while the driver thread reads
  // them, hence the atomics.
  std::atomic<int> HelpClicks{0};
  std::atomic<int> HiddenClicks{0};
  std::atomic<int> HelpAnswers{0};  // +1 for each help request shown, -1 for each refused
  std::atomic<bool> Closed{false};

  TDemoForm() {
    Caption = Title;
    ClientWidth = 369;
    ClientHeight = 84;
    Color = WindowColour;
    Position = TPosition::poScreenCenter;
    BorderStyle = TFormBorderStyle::bsSingle;
    // Inserted first, so lowest: the bar still lies above the display panel.
    ProgressBar.SetBounds(113, 28, 124, 15);
    ProgressBar.Position = 50;
    ResultShape.SetBounds(63, 8, 224, 40);
    ResultShape.BrushColor = DisplayColour;
    InfoLabel.SetBounds(63, 10, 224, 13);
    Centre(InfoLabel, "fish & chips @ 980Hz", RGB(208, 0, 0));
    CalShape.SetBounds(79, 56, 76, 20);
    CalShape.BrushColor = ButtonColour;
    CalLabel.SetBounds(79, 56, 76, 20);
    Centre(CalLabel, "calibrate", RGB(80, 128, 80));
    HelpLabel.SetBounds(195, 56, 76, 20);
    Centre(HelpLabel, "help", RGB(80, 128, 80));
    // Same bounds as HelpLabel and inserted after it, so it would take the clicks meant for help
    // if an invisible control still counted.
    HiddenLabel.SetBounds(195, 56, 76, 20);
    Centre(HiddenLabel, "hidden", RGB(80, 128, 80));
    HiddenLabel.Visible = false;
    KnobShape.SetBounds(295, 18, 48, 48);
    KnobShape.Shape = TShapeType::stCircle;
    KnobShape.BrushColor = ButtonColour;
    OrskImage.SetBounds(8, 0, 47, 84);
    OrskImage.Picture = "emblem";
    OrskImage.BackgroundColor = WindowColour;
    // Starts at y 113, below the client height of 84, so it comes into view only when the height
    // becomes 176.
    LevelShape.SetBounds(274, 113, 88, 20);
    LevelShape.BrushColor = ButtonColour;
    InputLabel.SetBounds(8, 150, 200, 13);
    // A later label lies over an earlier one or over an earlier shape: CalLabel over CalShape,
    // HiddenLabel over HelpLabel. Changing the order here changes which control gets the pointer.
    for (TControl* c : std::initializer_list<TControl*>{
             &ProgressBar, &ResultShape, &InfoLabel, &CalShape, &CalLabel, &HelpLabel, &HiddenLabel,
             &KnobShape, &OrskImage, &LevelShape, &InputLabel})
      InsertControl(*c);

    // The label lies over the shape and so receives the moves, but it is the shape beneath that
    // changes colour. The test of the colour keeps further moves over a lit button from assigning
    // it again.
    CalLabel.OnMouseMove = [this](int, int) {
      if (CalShape.BrushColor() == ButtonColour) CalShape.BrushColor = ButtonLitColour;
    };
    // Covers the bare background only. The knob needs the same handler of its own, and ResultShape
    // has none on purpose of the hover test: a move over it leaves the button as it was.
    OnMouseMove = [this](int, int) { Unlight(); };
    KnobShape.OnMouseMove = [this](int, int) { Unlight(); };
    HelpLabel.OnClick = [this] {
      ++HelpClicks;
      HelpAnswers += Application.HelpJump("") ? 1 : -1;
    };
    HiddenLabel.OnClick = [this] { ++HiddenClicks; };
    // Toggles between the two heights, so a second double click undoes the first.
    OrskImage.OnDblClick = [this] { ClientHeight = ClientHeight() == 84 ? 176 : 84; };
    OnClose = [this](TCloseAction&) { Closed = true; };
  }

 private:
  static void Centre(TLabel& label, const std::string& caption, TColor colour) {
    label.Caption = caption;
    label.Alignment = TAlignment::taCenter;
    label.VerticalCentre = true;
    // Lets the shape beneath show around the text; the pixel read at 83,66 lies inside CalLabel
    // and has to have the colour of CalShape.
    label.Transparent = true;
    label.AutoSize = false;
    TFont font;
    font.Color = colour;
    label.Font = font;
  }
  void Unlight() {
    if (CalShape.BrushColor() != ButtonColour) CalShape.BrushColor = ButtonColour;
  }
};

// First, before any test opens the display: once it is open in a process
// there is nothing left to check.
TEST(FltkViewWithoutDisplay, FailsWithAOneLineReason) {
  const char* had = std::getenv("DISPLAY");
  // Copied because setenv may invalidate the pointer that getenv returned; afterwards had only
  // tells whether the variable was set.
  const std::string saved = had ? had : "";
  const struct {
    const char* Display;
    const char* Reason;
  } cases[] = {{nullptr, "no display: DISPLAY is not set"},
               {":65001", "cannot open display \":65001\""}};
  for (const auto& c : cases) {
    if (c.Display)
      setenv("DISPLAY", c.Display, 1);
    else
      unsetenv("DISPLAY");
    std::string error;
    auto view = InstallFltkView(Application, error);
    if (view) GTEST_SKIP() << "a display is already open in this process";
    EXPECT_EQ(error, c.Reason);
  }
  if (had) setenv("DISPLAY", saved.c_str(), 1);
}

class FltkViewTest : public ::testing::Test {
 protected:
  // One display serves the whole suite, while views and forms are made anew for each test.
  static void SetUpTestSuite() {
    Display = std::make_unique<TVirtualDisplay>();
    std::filesystem::create_directories("screenshots");
  }
  static void TearDownTestSuite() { Display.reset(); }

  void SetUp() override {
    ASSERT_TRUE(Display->Ready()) << Display->Failure();
    Application.Initialize();
    std::string error;
    // With -1 the view gets no descriptor to read lines from; a test that types commands installs
    // its own view on a pipe.
    View = InstallFltkView(Application, error, -1);
    ASSERT_NE(View, nullptr) << error;
    Application.CreateForm(Form);
  }
  void TearDown() override {
    // The view goes before the form it shows. Application outlives the test, so its help file is
    // cleared, and the last call works off messages still queued, such as a WM_CLOSE posted to a
    // form that had already closed.
    View.reset();
    Application.HelpFile.clear();
    Application.DestroyForms();
    Application.ProcessMessages();
  }

  // Runs the window on this thread while another thread works it from the
  // outside; the form is closed when the driver is done, however it ended.
  void RunWithDriver(const std::function<void(const TWindowDriver&)>& drive) {
    const HWND form = Form->Handle();
    std::thread driver([&] {
      // A failed ASSERT returns early from the function it stands in, so the close message is
      // posted by a destructor, which runs on that path too. Without it Application.Run would go
      // on and the test would hang instead of failing.
      struct Closer {
        HWND Form;
        ~Closer() { PostMessage(Form, WM_CLOSE, 0, 0); }
      } closer{form};
      auto window = TWindowDriver::Find(Title, seconds(60));
      ASSERT_TRUE(window) << "no window titled " << Title;
      drive(*window);
    });
    Application.Run();
    driver.join();
    EXPECT_TRUE(Form->Closed);  // the form closed normally
  }

  static std::string Shot(const std::string& name) { return "screenshots/" + name + ".png"; }

  static void ExpectPixel(const TWindowDriver& w, int x, int y, TColor colour,
                          const std::string& shot, const std::string& what) {
    // The window repaints on the other thread, so the pixel is awaited for up to 20 seconds rather
    // than read once; seen supplies the colour for the failure text.
    TRgb seen;
    EXPECT_TRUE(w.WaitForPixel(x, y, Rgb(colour), Shot(shot), seconds(20), &seen))
        << what << " at " << x << "," << y << ": " << ToString(seen) << " instead of "
        << ToString(Rgb(colour));
  }

  static inline std::unique_ptr<TVirtualDisplay> Display;
  std::unique_ptr<TFltkView> View;
  TDemoForm* Form = nullptr;
};

TEST_F(FltkViewTest, OpensFixedSizedAndDrawsEveryControlInItsPlaceAndColour) {
  RunWithDriver([](const TWindowDriver& w) {
    EXPECT_EQ(w.Size(), std::make_pair(369, 84));
    // The points are chosen to tell neighbours apart. The bar runs from x 113 to 237 and is half
    // done, so its fill ends near 175: 116 is in the done part and 233 in the rest. The knob's
    // bounds start at 295,18 and are 48 wide, which puts the disc's centre at 319,42 and leaves
    // 296,19 in a corner outside it.
    const struct {
      int X, Y;
      TColor Colour;
      const char* What;
    } pixels[] = {
        {60, 80, WindowColour, "the window's background"},
        {70, 40, DisplayColour, "the display panel"},
        {63, 30, clBlack, "the display panel's pen"},
        {83, 66, ButtonColour, "the button's shape beside its transparent label"},
        {319, 42, ButtonColour, "the knob's disc"},
        {296, 19, WindowColour, "the corner of the knob's bounds, outside the disc"},
        {116, 35, ProgressFill, "the done half of the progress bar, above the panel"},
        {233, 35, clBtnFace, "the rest of the progress bar"},
        {8, 0, WindowColour, "the emblem's background"},
        {14, 40, EmblemPlaque, "the emblem's plaque"},
    };
    for (const auto& p : pixels) ExpectPixel(w, p.X, p.Y, p.Colour, "opened", p.What);
  });
}

TEST_F(FltkViewTest, TheTopmostVisibleControlTakesThePointerAndAHandlerlessOneKeepsTheLight) {
  RunWithDriver([this](const TWindowDriver& w) {
    // This is the middle of CalLabel: 79 + 76 / 2 = 117 and 56 + 20 / 2 = 66. The colour is read
    // at 83,66 instead, near the left edge, where the centred caption does not reach.
    ASSERT_TRUE(w.MoveTo(117, 66));  // over the button's label
    ExpectPixel(w, 83, 66, ButtonLitColour, "hover-lit", "the lit button");
    // The point is inside ResultShape but below InfoLabel, which ends at y 23. The form's own
    // handler must not get this move, or it would put the light out.
    ASSERT_TRUE(w.MoveTo(70, 40));  // the display panel has no handler: nothing changes
    ExpectPixel(w, 83, 66, ButtonLitColour, "hover-over-display", "the button still lit");
    ASSERT_TRUE(w.MoveTo(60, 80));  // the background puts it out
    ExpectPixel(w, 83, 66, ButtonColour, "hover-background", "the button put out");
    // Lit once more so that the knob has something to put out.
    ASSERT_TRUE(w.MoveTo(117, 66));
    ExpectPixel(w, 83, 66, ButtonLitColour, "hover-lit-again", "the lit button");
    ASSERT_TRUE(w.MoveTo(319, 42));  // the knob passes its moves to the form's rule
    ExpectPixel(w, 83, 66, ButtonColour, "hover-knob", "the button put out by the knob");

    // The hidden label lies above the help label and receives nothing.
    ASSERT_TRUE(w.Click(233, 66));
    // The click is handled on the window's thread at some later moment, so the count is polled
    // instead of being checked at once.
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (Form->HelpClicks == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Form->HelpClicks, 1);
    EXPECT_EQ(Form->HiddenClicks, 0);
    EXPECT_EQ(Form->HelpAnswers, -1);  // no help file: the request fails
  });
}

TEST_F(FltkViewTest, DoubleClicksOnTheEmblemOpenAndCloseTheLowerPanel) {
  RunWithDriver([](const TWindowDriver& w) {
    // Confirms the closed size first, so that the growth that follows can only come from the
    // double click.
    EXPECT_TRUE(w.WaitForSize(369, 84, seconds(20)));
    ASSERT_TRUE(w.DoubleClick(30, 42));
    EXPECT_TRUE(w.WaitForSize(369, 176, seconds(20))) << "the window did not grow";
    // The point lies in LevelShape, which spans 274,113 to 362,133, and is outside the window
    // while its height is 84.
    ExpectPixel(w, 280, 120, ButtonColour, "lower-panel-open", "a shape of the lower panel");
    // Again without moving: quick enough, the third and fourth press of a run
    // make a second double click rather than a triple click.
    ASSERT_TRUE(RunTool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}));
    EXPECT_TRUE(w.WaitForSize(369, 84, seconds(20))) << "the window did not shrink back";
    ExpectPixel(w, 60, 80, WindowColour, "lower-panel-closed", "the background");
  });
}

TEST_F(FltkViewTest, HelpOpensTheHtmlBookBesideTheHelpFileAtItsContents) {
  const std::filesystem::path dir = std::filesystem::absolute("help-book");
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the viewer can open it.
  std::ofstream(dir / "DEMO.html") << "<html><head><title>Demo help book</title></head>"
                                      "<body><h1>Contents</h1><p>Wire the card.</p></body></html>";
  // The name given is that of a .hlp file, but only DEMO.html is written here; the view has to get
  // from one to the other by itself.
  Application.HelpFile = (dir / "DEMO.hlp").string();
  RunWithDriver([this](const TWindowDriver& w) {
    ASSERT_TRUE(w.Click(233, 66));
    auto help = TWindowDriver::Find("Demo help book", seconds(30));
    ASSERT_TRUE(help) << "no help window";
    EXPECT_EQ(Form->HelpAnswers, 1);
    help->Shoot(Shot("help-book"));
  });
  // Asked after the loop has returned, when the driver thread has been joined, and before TearDown
  // destroys the view.
  EXPECT_TRUE(View->HelpShown());
}

TEST_F(FltkViewTest, AMessageBoxAsksInADialogAndReturnsTheButtonChosen) {
  std::atomic<int> answer{0};
  // Replaces the handler the form installed. The call returns only once the dialog is answered, so
  // this thread stays inside the click while the driver looks for the box.
  Form->HelpLabel.OnClick = [&] {
    answer = MessageBoxA(Form->Handle(), "Overwrite?", "Demo question", MB_YESNO);
  };
  RunWithDriver([&](const TWindowDriver& w) {
    ASSERT_TRUE(w.Click(233, 66));
    auto box = TWindowDriver::Find("Demo question", seconds(30));
    ASSERT_TRUE(box) << "no message box";
    box->Shoot(Shot("message-box"));
    // Return chooses the second button, "Yes". Without a window manager the
    // keyboard follows the pointer.
    ASSERT_TRUE(box->MoveTo(20, 20));
    ASSERT_TRUE(RunTool({"xdotool", "key", "Return"}));
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    // Zero stands for no answer yet; it is the starting value and differs from IDYES.
    while (answer == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answer, IDYES);
  });
}

TEST_F(FltkViewTest, LinesFromStandardInputReachTheWindowAndStopSignalsCloseIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The old view is destroyed before its successor is installed, so that two are never in place at
  // once.
  View.reset();
  std::string error;
  View = InstallFltkView(Application, error, fds[0]);
  ASSERT_NE(View, nullptr) << error;
  View->Input.OnLine = [this](const std::string& line) {
    Form->InputLabel.Caption = line;
    // The colour is what the driver can see of the line's arrival; InputLabel lies at y 150,
    // outside the window at its opening height.
    if (line == "light") Form->CalShape.BrushColor = ButtonLitColour;
    return true;
  };
  RunWithDriver([&](const TWindowDriver& w) {
    const std::string line = "light\n";
    ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ExpectPixel(w, 83, 66, ButtonLitColour, "stdin-light", "the button lit by a typed command");
    kill(getpid(), SIGTERM);
    // The wait has to happen in the driver: once it returns, RunWithDriver posts WM_CLOSE itself,
    // and a form closed that way would hide a signal that had no effect.
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (!Form->Closed && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Form->Closed) << "SIGTERM did not close the form";
  });
  close(fds[0]);
  close(fds[1]);
}

// `yes | brindavel --fast`: lines without end must not keep the idle handlers,
// which drive a card in virtual time, from running. Each line read puts
// another in, so the input is never empty.
TEST_F(FltkViewTest, AFloodOfLinesStillLetsTheIdleHandlersRun) {
  int fds[2];
  // Non-blocking, so that the loop filling the pipe ends with a failed write when there is no more
  // room, instead of waiting for a reader that has not started.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  View.reset();
  std::string error;
  View = InstallFltkView(Application, error, fds[0]);
  ASSERT_NE(View, nullptr) << error;
  const std::string line = "y\n";
  while (write(fds[1], line.data(), line.size()) > 0) {
  }
  constexpr int IdleRuns = 50;
  constexpr long GiveUp = 100000;  // lines without an idle run: time stands still
  long received = 0;
  int idleRuns = 0;
  View->Input.OnLine = [&](const std::string&) {
    if (write(fds[1], line.data(), line.size()) < 0) ADD_FAILURE() << "the pipe is full";
    // Ends the run if 100000 lines go by with fewer than 50 idle runs, so that starved handlers
    // show up as a failed expectation below and not as a test that never returns.
    if (++received > GiveUp && idleRuns < IdleRuns) Application.Terminate();
    return true;
  };
  // Asks to be called again 49 times; the 50th run posts the close message and returns false.
  const int idle = Application.AddIdleHandler([&] {
    if (++idleRuns == IdleRuns) PostMessage(Form->Handle(), WM_CLOSE, 0, 0);
    return idleRuns < IdleRuns;
  });
  Application.Run();
  // The handler captures locals of this test by reference, so it must not stay registered after
  // they are gone.
  Application.RemoveIdleHandler(idle);
  EXPECT_GE(idleRuns, IdleRuns);
  EXPECT_GT(received, 0);
  EXPECT_TRUE(Form->Closed);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
