/*
 * Paints one fixed picture through FLTK's vertex calls, in the emblem's own units, and lets FLTK's
 * matrix stretch it to the box asked for. Later shapes cover earlier ones: the edge plaque, the
 * smaller plaque inside it, then everything in ink. The matrix and line style are put back at the
 * end, while the current colour is left changed.
 */
#include "platform/ui/fltk/Emblem.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr Fl_Color Plaque = 0x3C5A3C00;
constexpr Fl_Color PlaqueEdge = 0x24382400;
constexpr Fl_Color Ink = 0xEFEFAF00;

// Adds the outline's points, so it must run between a polygon's begin and end. The corners go
// counter-clockwise from the top right, nine points to each quarter turn, and the straight sides
// arise where one corner joins the next. The sine is subtracted because y grows downwards.
void RoundedPlaque(double left, double top, double right, double bottom, double radius) {
  constexpr int Steps = 8;
  const double cx[4] = {right - radius, left + radius, left + radius, right - radius};
  const double cy[4] = {top + radius, top + radius, bottom - radius, bottom - radius};
  for (int corner = 0; corner < 4; ++corner)
    for (int s = 0; s <= Steps; ++s) {
      const double a = (corner + double(s) / Steps) * std::numbers::pi / 2;
      fl_vertex(cx[corner] + radius * std::cos(a), cy[corner] - radius * std::sin(a));
    }
}

}  // namespace

void DrawEmblem(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const double sx = double(w) / EmblemWidth;
  const double sy = double(h) / EmblemHeight;
  // FLTK's matrix scales points but not line widths, so the stroke is worked out in pixels: a box
  // of 59 x 211 has scales 0.5 and 1, and 7 * 0.5 rounds to 4.
  const int stroke = std::max(1, int(std::lround(7 * std::min(sx, sy))));

  fl_push_matrix();
  fl_translate(x, y);
  fl_scale(sx, sy);

  fl_color(PlaqueEdge);
  fl_begin_complex_polygon();
  RoundedPlaque(4, 4, 114, 207, 18);
  fl_end_complex_polygon();
  fl_color(Plaque);
  fl_begin_complex_polygon();
  RoundedPlaque(9, 9, 109, 202, 14);
  fl_end_complex_polygon();

  // The test tone: two periods of a sine running down the plaque.
  fl_color(Ink);
  fl_line_style(FL_SOLID | FL_CAP_ROUND | FL_JOIN_ROUND, stroke);
  fl_begin_line();
  for (int step = 0; step <= 48; ++step) {
    const double v = 24 + 96.0 * step / 48;
    fl_vertex(59 + 30 * std::sin(2 * std::numbers::pi * step / 24), v);
  }
  fl_end_line();

  // The part under test: a capacitor with its two leads.
  fl_begin_line();
  fl_vertex(59, 132);
  fl_vertex(59, 151);
  fl_end_line();
  fl_begin_line();
  fl_vertex(59, 169);
  fl_vertex(59, 190);
  fl_end_line();
  fl_line_style(0);
  fl_begin_polygon();
  fl_vertex(29, 149);
  fl_vertex(89, 149);
  fl_vertex(89, 156);
  fl_vertex(29, 156);
  fl_end_polygon();
  fl_begin_polygon();
  fl_vertex(29, 164);
  fl_vertex(89, 164);
  fl_vertex(89, 171);
  fl_vertex(29, 171);
  fl_end_polygon();

  fl_pop_matrix();
}
