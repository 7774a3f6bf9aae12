/*
 * Builds small FLTK dialogs in code. AskFltkFields runs its own event loop until the window is
 * hidden, and the button callbacks leave the result in a TAnswer on its stack; the fields change
 * only after OK. AskFltkFileName waits on FLTK's chooser in the same way. TNoticeWindow instead
 * returns at once and keeps its window for the next Show.
 */
#include "platform/ui/fltk/AskDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <memory>

namespace {

constexpr int Margin = 10;
constexpr int LabelWidth = 130;
constexpr int InputWidth = 200;
constexpr int RowHeight = 25;
constexpr int RowGap = 8;
constexpr int ButtonWidth = 80;

struct TAnswer {
  Fl_Window* Window = nullptr;
  bool Ok = false;
};

// Hiding the window makes shown() false, which ends the wait loop in AskFltkFields.
void Answer(Fl_Widget*, void* data, bool ok) {
  auto* answer = static_cast<TAnswer*>(data);
  answer->Ok = ok;
  answer->Window->hide();
}

}  // namespace

bool AskFltkFields(const std::string& caption, std::vector<TAskedField>& fields) {
  const int rows = static_cast<int>(fields.size());
  // 360 wide: three margins of 10, a label of 130 and an input of 200. With two rows the buttons
  // start at 10 + 2 * 33 = 76 and the window is 111 high.
  const int width = Margin * 3 + LabelWidth + InputWidth;
  const int buttonsTop = Margin + rows * (RowHeight + RowGap);
  Fl_Window window(width, buttonsTop + RowHeight + Margin, caption.c_str());
  std::vector<std::unique_ptr<Fl_Input>> inputs;
  for (int i = 0; i < rows; ++i) {
    // FLTK keeps the label's pointer, not a copy, so the label strings in fields must stay put
    // while the dialog is open.
    auto input =
        std::make_unique<Fl_Input>(Margin * 2 + LabelWidth, Margin + i * (RowHeight + RowGap),
                                   InputWidth, RowHeight, fields[i].Label.c_str());
    input->value(fields[i].Value.c_str());
    inputs.push_back(std::move(input));
  }
  TAnswer answer{&window};
  Fl_Return_Button ok(width - Margin * 2 - ButtonWidth * 2, buttonsTop, ButtonWidth, RowHeight,
                      "OK");
  ok.callback([](Fl_Widget* w, void* data) { Answer(w, data, true); }, &answer);
  Fl_Button cancel(width - Margin - ButtonWidth, buttonsTop, ButtonWidth, RowHeight, "Cancel");
  cancel.callback([](Fl_Widget* w, void* data) { Answer(w, data, false); }, &answer);
  // Closing the window by its frame or with Escape counts as Cancel.
  window.callback([](Fl_Widget* w, void* data) { Answer(w, data, false); }, &answer);
  window.end();
  window.set_modal();
  window.show();
  if (!inputs.empty()) {
    inputs.front()->take_focus();
    // All of it chosen, so a value typed replaces the one filled in.
    inputs.front()->position(inputs.front()->size(), 0);
  }
  while (window.shown()) Fl::wait();
  // Each widget above leaves the window as it is destroyed, before the window.
  if (!answer.Ok) return false;
  for (int i = 0; i < rows; ++i) fields[i].Value = inputs[i]->value();
  return true;
}

std::optional<std::string> AskFltkFileName(const std::string& caption, const std::string& pattern,
                                           const std::string& name) {
  const char* chosen = fl_file_chooser(caption.c_str(), pattern.c_str(), name.c_str(), 1);
  if (!chosen || !*chosen) return std::nullopt;
  // Copied, since the chooser owns the buffer it returned.
  return std::string(chosen);
}

namespace {

constexpr int NoticeWidth = 420;
constexpr int NoticeTextHeight = 70;

}  // namespace

// Declared in the order they are made; the widgets leave the window as they go.
struct TNoticeWindow::TParts {
  Fl_Window Window{NoticeWidth, NoticeTextHeight + RowHeight + 3 * Margin};
  Fl_Box Text{Margin, Margin, NoticeWidth - 2 * Margin, NoticeTextHeight};
  Fl_Return_Button Close{NoticeWidth - Margin - ButtonWidth, NoticeTextHeight + 2 * Margin,
                         ButtonWidth, RowHeight, "Close"};
  TParts() {
    Window.end();
    Text.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    // Only hidden, so Show can bring the same window back.
    Close.callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  }
};

TNoticeWindow::TNoticeWindow() = default;

TNoticeWindow::~TNoticeWindow() = default;

void TNoticeWindow::Show(const std::string& caption, const std::string& text) {
  if (!Parts) Parts = std::make_unique<TParts>();
  // copy_label, since caption and text may be gone while the notice is still on screen.
  Parts->Window.copy_label(caption.c_str());
  Parts->Text.copy_label(text.c_str());
  Parts->Window.show();
}
