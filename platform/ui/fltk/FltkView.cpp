/*
 * Makes FLTK the application's user interface by replacing its run loop, help engine and dialog
 * handlers while a TFltkView lives. The constructor keeps each previous handler and the destructor
 * puts it back. During a run, Loop shares one thread between queued messages, input lines, idle
 * handlers and FLTK's own events, and ends once the application is terminated, be it by a stop
 * signal, a lost display or the program itself.
 */
#include "platform/ui/fltk/FltkView.h"

#include <FL/Fl.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ui/fltk/AskDialogs.h"
#include "platform/ui/fltk/FltkDisplay.h"
#include "platform/ui/fltk/FormWindow.h"
#include "platform/ui/fltk/HelpViewer.h"

namespace {

bool EndsWithHlp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".hlp";
}

std::string ExistingBook(const std::string& helpFile) {
  const std::string book = HtmlHelpBookName(helpFile);
  std::error_code failed;
  // With an error code a path that cannot be examined counts as no book instead of throwing.
  return std::filesystem::is_regular_file(book, failed) ? book : std::string();
}

// The low four bits of type choose the buttons and the next four the icon. The refusing button
// comes first because fl_choice also returns 0 when its window is closed or Escape is pressed,
// which then reads as Cancel or No. The text goes through "%s" so that a percent sign in it is not
// taken as a format.
int ShowMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  fl_message_title(caption.c_str());
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      return fl_choice("%s", "Cancel", "OK", nullptr, text.c_str()) == 1 ? IDOK : IDCANCEL;
    case MB_YESNO:
      return fl_choice("%s", "No", "Yes", nullptr, text.c_str()) == 1 ? IDYES : IDNO;
    default:
      if ((type & 0xF0) == MB_ICONERROR || (type & 0xF0) == MB_ICONWARNING)
        fl_alert("%s", text.c_str());
      else
        fl_message("%s", text.c_str());
      return IDOK;
  }
}

// One descriptor watched by FLTK's loop for as long as the object lives.
class TFdWatch {
 public:
  TFdWatch() = default;
  TFdWatch(int fd, Fl_FD_Handler handler, void* data) { Watch(fd, handler, data); }
  ~TFdWatch() { Watch(-1, nullptr, nullptr); }
  TFdWatch(const TFdWatch&) = delete;
  TFdWatch& operator=(const TFdWatch&) = delete;

  // A negative fd ends the watch. The same fd again changes nothing, not even the handler or its
  // data, which makes a call on every turn of the loop cheap.
  void Watch(int fd, Fl_FD_Handler handler, void* data) {
    if (fd == Fd) return;
    if (Fd >= 0) Fl::remove_fd(Fd, FL_READ);
    Fd = fd;
    if (Fd >= 0) Fl::add_fd(Fd, FL_READ, handler, data);
  }
  int Watched() const { return Fd; }

 private:
  int Fd = -1;
};

}  // namespace

std::string HtmlHelpBookName(const std::string& helpFile) {
  if (!EndsWithHlp(helpFile)) return helpFile;
  return helpFile.substr(0, helpFile.size() - 4) + ".html";
}

TFltkView::TFltkView(TApplication& app, int inputFd, TKey)
    : Input(inputFd),
      FindHelpBook(ExistingBook),
      App(app),
      HelpViewer(std::make_unique<THelpViewer>()) {
  PreviousLoop = App.SetRunLoop([this](TApplication& a) { Loop(a); });
  PreviousHelpEngine = SetHelpEngine([this](HWND, const std::string& helpFile, UINT command,
                                            std::uintptr_t) { return Help(helpFile, command); });
  PreviousMessageBox = SetMessageBoxHandler(ShowMessageBox);
  PreviousAskFields = SetAskFieldsHandler(AskFltkFields);
  PreviousAskFile = SetAskFileHandler(AskFltkFileName);
  PreviousNotice = SetNoticeHandler([this](const std::string& caption, const std::string& text) {
    if (!Notice) Notice = std::make_unique<TNoticeWindow>();
    Notice->Show(caption, text);
  });
  // The meter closes as on Ctrl+C; the loop notices at its next turn.
  WhenFltkDisplayLost([this] { App.Terminate(); });
}

// The handlers installed above capture this view, so they must be replaced before its members go.
TFltkView::~TFltkView() {
  WhenFltkDisplayLost(nullptr);
  SetNoticeHandler(std::move(PreviousNotice));
  SetAskFileHandler(std::move(PreviousAskFile));
  SetAskFieldsHandler(std::move(PreviousAskFields));
  SetMessageBoxHandler(std::move(PreviousMessageBox));
  SetHelpEngine(std::move(PreviousHelpEngine));
  App.SetRunLoop(std::move(PreviousLoop));
}

std::optional<TScreenBox> TFltkView::MainWindowBox() const {
  if (!MainWindow || !MainWindow->shown()) return std::nullopt;
  return TScreenBox{MainWindow->x(), MainWindow->y(), MainWindow->w(), MainWindow->h()};
}

bool TFltkView::HelpShown() const { return HelpViewer->Shown(); }

bool TFltkView::DisplayLost() const { return FltkDisplayLost(); }

bool TFltkView::Help(const std::string& helpFile, unsigned command) {
  switch (command) {
    case HELP_CONTENTS: {
      const std::string book = FindHelpBook ? FindHelpBook(helpFile) : std::string();
      if (book.empty()) return false;
      std::error_code failed;
      const std::filesystem::path full = std::filesystem::absolute(book, failed);
      // If no absolute path can be made, the book is tried under the name it was found by.
      return HelpViewer->Show(failed ? book : full.string());
    }
    case HELP_COMMAND:
      // The only macro asked for jumps to a topic in the book already shown.
      return HelpViewer->Shown();
    case HELP_QUIT:
      HelpViewer->Hide();
      return true;
    default:
      return false;
  }
}

void TFltkView::Loop(TApplication& app) {
  TForm* form = app.MainForm();
  if (!form) return;
  // The menus, boxes and help grow with the form; FLTK's own size is 14.
  const int normalSize = FL_NORMAL_SIZE;
  // A zoom of 1.5 gives 14 * 1.5 = 21. The size is global to FLTK, so putBack restores it however
  // Loop is left.
  FL_NORMAL_SIZE = static_cast<int>(std::lround(normalSize * Zoom));
  struct TPutBack {
    int Size;
    ~TPutBack() { FL_NORMAL_SIZE = Size; }
  } putBack{normalSize};
  TFormWindow window(*form, Zoom);
  window.ShowForm();
  MainWindow = &window;
  // Declared after the window and so destroyed before it: MainWindowBox never sees a pointer to a
  // window already gone.
  struct TForget {
    TFormWindow*& Window;
    ~TForget() { Window = nullptr; }
  } forget{MainWindow};

  // This handler only clears the descriptor. Its use is to end Fl::wait, after which the loop's
  // next turn dispatches the messages.
  TFdWatch wake(
      MessageQueue::WakeFd(), [](FL_SOCKET, void*) { MessageQueue::ClearWakeFd(); }, nullptr);
  TFdWatch stop(
      Signals.Fd(),
      [](FL_SOCKET, void* data) {
        auto* view = static_cast<TFltkView*>(data);
        if (view->Signals.Take()) view->App.Terminate();
      },
      this);
  TFdWatch input;
  const Fl_FD_Handler readInput = [](FL_SOCKET, void* data) {
    static_cast<TLineInput*>(data)->ReadAvailable();
  };

  bool idleMore = true;
  int linesSinceIdle = 0;
  // The callback for a lost display runs just once, perhaps before this loop began, so the lasting
  // flag is asked as well.
  if (FltkDisplayLost()) app.Terminate();
  while (!app.Terminated()) {
    // Messages a few at a time, so that a flood of them still lets the
    // window repaint and take the pointer.
    bool busy = false;
    for (int n = 0; n < 32 && !app.Terminated() && MessageQueue::DispatchOne(); ++n) busy = true;
    // A flood of lines must not hold virtual time still either.
    const bool lineTurn = !idleMore || linesSinceIdle < LinesPerIdleTurn;
    if (!busy && lineTurn && !app.Terminated() && Input.DeliverOne()) {
      busy = true;
      ++linesSinceIdle;
    }
    if (busy && lineTurn) {
      idleMore = true;
    } else if (idleMore) {
      linesSinceIdle = 0;
      idleMore = app.RunIdleHandlers();
    }
    if (app.Terminated()) break;

    // Asked anew each turn, since the descriptor to watch may change, and a negative one stops the
    // watching.
    input.Watch(Input.WatchFd(), readInput, &Input);

    // With work left, FLTK's events are handled without blocking; otherwise the loop sleeps until
    // an event, a watched descriptor or the timeout, and then gives the idle handlers another
    // turn.
    if (busy || idleMore) {
      Fl::check();
    } else {
      // The guard against a lost wake is the only timeout.
      Fl::wait(1.0);
      idleMore = true;
    }
  }
}

namespace {

// The zooms offered, and the screen each suits: the layout was drawn for 96
// pixels per inch, or for a screen some 960 pixels high.
constexpr double Zooms[] = {1.0, 1.5, 2.0, 3.0};
constexpr double LayoutDpi = 96.0;
constexpr double LayoutScreenHeight = 960.0;

// Zooms must stay in ascending order, as the last one that fits wins. The 0.01 forgives a factor
// just short of a step, such as 1.495 for 1.5, and a factor below 1 still gives 1.
double LargestZoomUpTo(double factor) {
  double chosen = Zooms[0];
  for (const double z : Zooms)
    if (z <= factor + 0.01) chosen = z;
  return chosen;
}

}  // namespace

double ZoomForScreen(std::optional<double> dpi, int screenHeight) {
  // 120 dpi is a factor of 1.25 and gives 1, while 192 dpi gives 2. A zero, negative or non-finite
  // value falls through to the height, where 1440 pixels give 1.5.
  if (dpi && *dpi > 0 && std::isfinite(*dpi)) return LargestZoomUpTo(*dpi / LayoutDpi);
  return LargestZoomUpTo(screenHeight / LayoutScreenHeight);
}

double TFltkView::ScreenZoom() {
  // Does nothing when the display is already open. Otherwise FLTK opens it itself and ends the
  // process on failure, so OpenFltkDisplay should have succeeded first.
  fl_open_display();
  std::optional<double> dpi;
  // Text that is not a number becomes 0, which ZoomForScreen treats as no setting.
  if (const char* text = XGetDefault(fl_display, "Xft", "dpi")) dpi = std::atof(text);
  return ZoomForScreen(dpi, Fl::h());
}

void TFltkView::SetWindowClass(const char* name) { Fl_Window::default_xclass(name); }

std::unique_ptr<TFltkView> InstallFltkView(TApplication& app, std::string& error, int inputFd) {
  // Checked before the view is made, so a failure leaves the application's handlers untouched.
  if (!OpenFltkDisplay(error)) return nullptr;
  fl_register_images();
  return std::make_unique<TFltkView>(app, inputFd, TFltkView::TKey{});
}
