#pragma once
// The window view: the application's main form as a real window drawn with
// FLTK, FLTK's event loop as the application's loop, FLTK's help view as the
// help engine and its alerts as the message boxes. Standard input is read in
// the window too, line by line, for the same commands as the console.
//
//   std::string error;
//   auto view = InstallFltkView(Application, error);
//   if (!view) { ... error names the missing display ... }
//   view->Input.OnLine = ...;
//   Application.Run();

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LineInput.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/fltk/SweepWindow.h"

class TFormWindow;
class TNoticeWindow;
class THelpViewer;

// The help book to show for the help file the application names: the book is
// HTML so any browser can show it too, and "BOOK.hlp" gives "BOOK.html" in the
// same place; any other name is taken as it is.
std::string HtmlHelpBookName(const std::string& helpFile);

class TFltkView {
  // Only InstallFltkView makes one, after it has opened the display.
  struct TKey {};

 public:
  TFltkView(TApplication& app, int inputFd, TKey);
  // Puts back the loop, help engine and message box handler it replaced.
  ~TFltkView();
  TFltkView(const TFltkView&) = delete;
  TFltkView& operator=(const TFltkView&) = delete;

  // Commands from standard input, as in the console; unset, nothing is read.
  TLineInput Input;
  // The book to show for the application's help file, or "" when there is
  // none, which fails the request. By default HtmlHelpBookName, if that file
  // exists.
  std::function<std::string(const std::string& helpFile)> FindHelpBook;

  // How many times as large the main form is drawn, and the menus and
  // boxes with it; set before the run.
  double Zoom = 1.0;
  // The zoom that suits the screen: from Xft.dpi where the desktop sets it,
  // else from the screen's height; always one of 1, 1.5, 2 and 3.
  static double ScreenZoom();

  // Where the main form's window is on the screen while the loop runs.
  std::optional<TScreenBox> MainWindowBox() const;

  bool HelpShown() const;
  // The connection to the X server broke during the run, which ended it.
  bool DisplayLost() const;

  // The class every window made from now on gives the window manager, which
  // groups a program's windows with its desktop entry by it.
  static void SetWindowClass(const char* name);

 private:
  friend std::unique_ptr<TFltkView> InstallFltkView(TApplication& app, std::string& error,
                                                    int inputFd);

  void Loop(TApplication& app);
  bool Help(const std::string& helpFile, unsigned command);

  TApplication& App;
  TApplication::TRunLoop PreviousLoop;
  THelpEngine PreviousHelpEngine;
  TMessageBoxHandler PreviousMessageBox;
  TAskFieldsHandler PreviousAskFields;
  TAskFileHandler PreviousAskFile;
  TNoticeHandler PreviousNotice;
  std::unique_ptr<TNoticeWindow> Notice;
  TStopSignals Signals;
  std::unique_ptr<THelpViewer> HelpViewer;
  TFormWindow* MainWindow = nullptr;
};

// The zoom for a screen: from the desktop's Xft.dpi where it gives one (96
// is 1), else from the screen's height (960 pixels is 1); the largest of 1,
// 1.5, 2 and 3 that is not larger than that.
double ZoomForScreen(std::optional<double> dpi, int screenHeight);

// Opens the display and installs the view; null with a one-line reason when
// there is no display to open. Commands are read from inputFd.
std::unique_ptr<TFltkView> InstallFltkView(TApplication& app, std::string& error, int inputFd = 0);
