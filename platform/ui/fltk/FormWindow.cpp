#include "platform/ui/fltk/FormWindow.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "platform/ui/fltk/MenuPopup.h"

namespace {

// A window of no size cannot be made; it waits for the form to get one.
int AtLeastOne(int v) { return std::max(1, v); }

}  // namespace

TFormWindow::TFormWindow(TForm& form, double zoom)
    : Fl_Double_Window(AtLeastOne(static_cast<int>(std::lround(form.ClientWidth() * zoom))),
                       AtLeastOne(static_cast<int>(std::lround(form.ClientHeight() * zoom)))),
      Form(form),
      Zoom(zoom),
      PreviousHook(form.OnChange) {
  end();
  callback(CloseRequested, this);
  Form.OnChange = [this](TControl* control) {
    if (PreviousHook) PreviousHook(control);
    FormChanged(control);
  };
  ApplyFormProperties();
}

TFormWindow::~TFormWindow() {
  Form.OnChange = std::move(PreviousHook);
  hide();
}

void TFormWindow::ShowForm() {
  ApplyFormProperties();
  if (Form.Position() == TPosition::poScreenCenter) {
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_work_area(sx, sy, sw, sh);
    position(sx + (sw - w()) / 2, sy + (sh - h()) / 2);
  }
  show();
}

void TFormWindow::ApplyFormProperties() {
  if (!label() || Form.Caption() != label()) copy_label(Form.Caption().c_str());
  const int width = AtLeastOne(Scaled(Form.ClientWidth()));
  const int height = AtLeastOne(Scaled(Form.ClientHeight()));
  if (width != ShownWidth || height != ShownHeight) {
    // The size range first: a window manager keeps a window inside its range.
    // Equal bounds make the window fixed in size, without a maximise button.
    size_range(width, height, width, height);
    size(width, height);
    ShownWidth = width;
    ShownHeight = height;
    redraw();
  }
  if (shown() && !Form.Visible()) hide();
}

void TFormWindow::FormChanged(TControl* control) {
  if (!control) {
    ApplyFormProperties();
    // The colour, the font: nothing to compare, so all is painted again.
    redraw();
    return;
  }
  auto& last = Painted[control];
  Repaint(last);
  last = PaintedBox(*control, Zoom);
  Repaint(last);
}

void TFormWindow::Repaint(TBox box) {
  if (box.Empty() || !shown()) return;
  damage(FL_DAMAGE_USER1, box.X, box.Y, box.W, box.H);
}

void TFormWindow::draw() {
  fl_color(FltkColor(Form.Color()));
  fl_rectf(0, 0, w(), h());
  const TColor formColor = Form.Color();
  const auto& controls = Form.Controls();
  // A progress bar is a window of its own on the platform we follow, so it
  // lies above every other control whatever the stacking order says.
  for (bool bars : {false, true})
    for (const TControl* c : controls) {
      if (bars != (dynamic_cast<const TProgressBar*>(c) != nullptr)) continue;
      if (c->Visible()) PaintControl(*c, formColor, Zoom);
      Painted[c] = PaintedBox(*c, Zoom);
    }
}

int TFormWindow::handle(int event) {
  const int x = Unscaled(Fl::event_x());
  const int y = Unscaled(Fl::event_y());
  switch (event) {
    case FL_ENTER:
    case FL_MOVE:
    case FL_DRAG:
      Form.MouseMove(x, y);
      return 1;
    case FL_PUSH:
      if (Fl::event_button() == FL_RIGHT_MOUSE && Form.OnMenu) {
        Pressed = nullptr;
        // Built now, so that its marks show the meter as it is.
        PopupMenu(Form.OnMenu());
        return 1;
      }
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      // The second press of a double click raises the double click and no
      // second click, as on the platform the form was laid out for; a third
      // press starts over, so two quick double clicks are two double clicks.
      if (Fl::event_clicks() % 2 == 1) {
        Pressed = nullptr;
        Form.DblClick(x, y);
      } else {
        Pressed = Form.ControlAt(x, y);
      }
      return 1;
    case FL_RELEASE:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      // A click is a press and a release on the same control.
      if (Pressed && Form.ControlAt(x, y) == Pressed) Form.Click(x, y);
      Pressed = nullptr;
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      // Without the focus (no window manager gave it) a key comes as a shortcut.
      if (Form.OnMenu) {
        const TMenu menu = Form.OnMenu();
        if (const TMenuEntry* entry = MenuEntryForKey(menu, EventMenuKey())) {
          const auto action = entry->Action;
          action();
          return 1;
        }
      }
      // Escape is the form's to give meaning to (it stops a sweep), never a close.
      if (Fl::event_key() != FL_Escape) return Fl_Double_Window::handle(event);
      Form.KeyDown(VK_ESCAPE);
      return 1;
    default:
      return Fl_Double_Window::handle(event);
  }
}

int TFormWindow::Scaled(int v) const { return static_cast<int>(std::lround(v * Zoom)); }

int TFormWindow::Unscaled(int v) const { return static_cast<int>(std::floor((v + 0.5) / Zoom)); }

void TFormWindow::CloseRequested(Fl_Widget*, void* data) {
  // Escape closes an FLTK window by default; the form's window has no such key.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  static_cast<TFormWindow*>(data)->Form.Close();
}
