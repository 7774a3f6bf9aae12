#pragma once
// How each kind of control looks. The form window calls these inside its draw,
// with the clip set to the part that needs repainting.

#include <FL/Enumerations.H>

#include "platform/ui/Controls.h"

struct TBox {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  bool Empty() const { return W <= 0 || H <= 0; }
};

Fl_Color FltkColor(TColor color);

// A box of the form's layout on a window drawn `zoom` times as large: the
// edges are scaled, so that neighbours stay neighbours.
TBox Zoomed(TBox box, double zoom);

// Where a control paints, in the window's pixels at `zoom`: its bounds, and
// for a label sized to its text also what its text covers beyond them.
TBox PaintedBox(const TControl& control, double zoom = 1.0);

// formColor is what a label without a transparent background fills with.
// Sizes, fonts and pens are drawn `zoom` times as large.
void PaintControl(const TControl& control, TColor formColor, double zoom = 1.0);
