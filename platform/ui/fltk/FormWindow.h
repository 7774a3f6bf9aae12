#pragma once
// A form on the screen: a fixed-size, double-buffered window that draws the
// form's controls and passes the pointer to the form's own routing. It follows
// the form through the form's change hook and repaints only the places of the
// controls that changed.

#include <FL/Fl_Double_Window.H>

#include <map>

#include "platform/ui/Form.h"
#include "platform/ui/fltk/ControlPainter.h"

class TFormWindow : public Fl_Double_Window {
 public:
  // Takes over the form's change hook (handing on to the one it found) until
  // it is destroyed. The window is not shown yet.
  // Drawn `zoom` times as large as the form's layout.
  explicit TFormWindow(TForm& form, double zoom = 1.0);
  ~TFormWindow() override;
  TFormWindow(const TFormWindow&) = delete;
  TFormWindow& operator=(const TFormWindow&) = delete;

  // Shows it as the form says: centred when the form asks for that.
  void ShowForm();

 protected:
  void draw() override;
  int handle(int event) override;

 private:
  void FormChanged(TControl* control);
  void ApplyFormProperties();
  void Repaint(TBox box);
  static void CloseRequested(Fl_Widget* widget, void* data);

  int Scaled(int v) const;
  // The form's point under a pixel of the window.
  int Unscaled(int v) const;

  TForm& Form;
  const double Zoom;
  TFormChangeEvent PreviousHook;
  // Where each control was last painted, so that a control that moves or
  // shrinks also clears the place it leaves.
  std::map<const TControl*, TBox> Painted;
  TControl* Pressed = nullptr;
  int ShownWidth = 0;
  int ShownHeight = 0;
};
