#include "platform/ui/fltk/ControlPainter.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "platform/ui/fltk/Emblem.h"
#include "platform/ui/fltk/FltkFonts.h"

namespace {

// The classic desktop scheme's colours of a progress bar.
constexpr TColor ProgressTrack = clBtnFace;
constexpr TColor ProgressFill = RGB(10, 36, 106);
constexpr TColor EdgeShadow = RGB(128, 128, 128);
constexpr TColor EdgeLight = RGB(255, 255, 255);

// The smallest size, in pixels, a caption is shrunk to so that it fits.
constexpr int SmallestFittedFont = 8;

TBox BoundsOf(const TControl& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

int Scaled(int v, double zoom) { return static_cast<int>(std::lround(v * zoom)); }

int FontSize(const TFont& font, double zoom) { return std::max(1, Scaled(font.Height, zoom)); }

void SelectFont(const TFont& font, double zoom) {
  fl_font(FltkFont(font.Name, font.Bold), FontSize(font, zoom));
}

int PenWidth(const TPen& pen, double zoom) {
  return pen.Width <= 0 ? 0 : std::max(1, Scaled(pen.Width, zoom));
}

// A rounded rectangle as the platform draws one: corners a quarter of the
// shorter side across, the pen inside the bounds.
void PaintRoundRect(TBox b, const TShape& shape, double zoom) {
  const int d = std::min(b.W, b.H) / 4;
  const int r = d / 2;
  fl_color(FltkColor(shape.BrushColor()));
  if (d < 2) {
    fl_rectf(b.X, b.Y, b.W, b.H);
  } else {
    fl_rectf(b.X + r, b.Y, b.W - 2 * r, b.H);
    fl_rectf(b.X, b.Y + r, b.W, b.H - 2 * r);
    fl_pie(b.X, b.Y, d, d, 90, 180);
    fl_pie(b.X + b.W - d, b.Y, d, d, 0, 90);
    fl_pie(b.X, b.Y + b.H - d, d, d, 180, 270);
    fl_pie(b.X + b.W - d, b.Y + b.H - d, d, d, 270, 360);
  }
  const TPen& pen = shape.Pen();
  const int penWidth = PenWidth(pen, zoom);
  if (penWidth <= 0) return;
  fl_color(FltkColor(pen.Color));
  fl_line_style(FL_SOLID, penWidth);
  const int right = b.X + b.W - 1;
  const int bottom = b.Y + b.H - 1;
  if (d < 2) {
    fl_rect(b.X, b.Y, b.W, b.H);
  } else {
    fl_xyline(b.X + r, b.Y, right - r);
    fl_xyline(b.X + r, bottom, right - r);
    fl_yxline(b.X, b.Y + r, bottom - r);
    fl_yxline(right, b.Y + r, bottom - r);
    fl_arc(b.X, b.Y, d, d, 90, 180);
    fl_arc(b.X + b.W - d, b.Y, d, d, 0, 90);
    fl_arc(b.X, b.Y + b.H - d, d, d, 180, 270);
    fl_arc(b.X + b.W - d, b.Y + b.H - d, d, d, 270, 360);
  }
  fl_line_style(0);
}

// A disc as wide as the shorter side, centred in the bounds.
void PaintCircle(TBox b, const TShape& shape, double zoom) {
  const int s = std::min(b.W, b.H);
  const int x = b.X + (b.W - s) / 2;
  const int y = b.Y + (b.H - s) / 2;
  fl_color(FltkColor(shape.BrushColor()));
  fl_pie(x, y, s, s, 0, 360);
  const TPen& pen = shape.Pen();
  const int penWidth = PenWidth(pen, zoom);
  if (penWidth <= 0) return;
  fl_color(FltkColor(pen.Color));
  fl_line_style(FL_SOLID, penWidth);
  fl_arc(x, y, s, s, 0, 360);
  fl_line_style(0);
}

// How far a vertically centred caption is raised so that its ink ends above
// the label's InkBottom; 0 when it does already. The font is selected.
int RaiseForInk(TBox b, const TLabel& label, double zoom) {
  if (label.InkBottom() <= 0 || !label.VerticalCentre()) return 0;
  int dx = 0, dy = 0, w = 0, h = 0;
  fl_text_extents(label.Caption().c_str(), dx, dy, w, h);
  // Where fl_draw puts the baseline of one centred line.
  const int baseline = b.Y + (b.H - fl_height()) / 2 + fl_height() - fl_descent();
  const int inkBottom = baseline + dy + h;
  const int limit = b.Y + Scaled(label.InkBottom(), zoom);
  return std::max(0, inkBottom - limit);
}

void PaintLabel(TBox b, const TLabel& label, TColor formColor, double zoom) {
  if (!label.Transparent()) {
    fl_color(FltkColor(formColor));
    fl_rectf(b.X, b.Y, b.W, b.H);
  }
  const std::string& caption = label.Caption();
  if (caption.empty()) return;
  SelectFont(label.Font(), zoom);
  // A line longer than its label is drawn smaller rather than cut at both
  // ends, down to a size that still reads.
  for (int size = FontSize(label.Font(), zoom);
       size > Scaled(SmallestFittedFont, zoom) &&
       fl_width(caption.c_str()) > static_cast<double>(b.W);)
    fl_font(FltkFont(label.Font().Name, label.Font().Bold), --size);
  fl_color(FltkColor(label.Font().Color));
  Fl_Align align = label.VerticalCentre() ? FL_ALIGN_CENTER : FL_ALIGN_TOP;
  if (label.Alignment() == TAlignment::taLeftJustify) align |= FL_ALIGN_LEFT;
  if (label.Alignment() == TAlignment::taRightJustify) align |= FL_ALIGN_RIGHT;
  // No symbols and no shortcut marks: '@' and '&' are shown as they are.
  fl_draw(caption.c_str(), b.X, b.Y - RaiseForInk(b, label, zoom), b.W, b.H, align, nullptr, 0);
}

void PaintProgressBar(TBox b, const TProgressBar& bar, double zoom) {
  const int edge = std::max(1, Scaled(1, zoom));
  fl_color(FltkColor(ProgressTrack));
  fl_rectf(b.X, b.Y, b.W, b.H);
  fl_color(FltkColor(EdgeShadow));
  fl_rectf(b.X, b.Y, b.W, edge);
  fl_rectf(b.X, b.Y, edge, b.H);
  fl_color(FltkColor(EdgeLight));
  fl_rectf(b.X, b.Y + b.H - edge, b.W, edge);
  fl_rectf(b.X + b.W - edge, b.Y, edge, b.H);
  const int span = bar.Max() - bar.Min();
  const int inner = b.W - 2 * edge;
  if (span <= 0 || inner <= 0 || b.H <= 2 * edge) return;
  const int done = std::clamp(bar.Position() - bar.Min(), 0, span);
  const int filled = static_cast<int>(static_cast<long long>(inner) * done / span);
  fl_color(FltkColor(ProgressFill));
  fl_rectf(b.X + edge, b.Y + edge, filled, b.H - 2 * edge);
}

void PaintImage(TBox b, const TImage& image, double zoom) {
  // An image without a picture shows nothing, not even its background.
  if (image.Picture().empty()) return;
  fl_color(FltkColor(image.BackgroundColor()));
  fl_rectf(b.X, b.Y, b.W, b.H);
  if (image.Stretch())
    DrawEmblem(b.X, b.Y, b.W, b.H);
  else
    DrawEmblem(b.X, b.Y, Scaled(EmblemWidth, zoom), Scaled(EmblemHeight, zoom));
}

}  // namespace

Fl_Color FltkColor(TColor color) {
  return fl_rgb_color(RedOf(color), GreenOf(color), BlueOf(color));
}

TBox Zoomed(TBox b, double zoom) {
  if (zoom == 1.0) return b;
  const int left = Scaled(b.X, zoom);
  const int top = Scaled(b.Y, zoom);
  return {left, top, Scaled(b.X + b.W, zoom) - left, Scaled(b.Y + b.H, zoom) - top};
}

TBox PaintedBox(const TControl& control, double zoom) {
  TBox box = Zoomed(BoundsOf(control), zoom);
  const auto* label = dynamic_cast<const TLabel*>(&control);
  if (!label || !label->AutoSize() || label->Caption().empty()) return box;
  SelectFont(label->Font(), zoom);
  int w = 0;
  int h = 0;
  fl_measure(label->Caption().c_str(), w, h, 0);
  box.W = std::max(box.W, w);
  box.H = std::max(box.H, h);
  return box;
}

void PaintControl(const TControl& control, TColor formColor, double zoom) {
  const TBox box = PaintedBox(control, zoom);
  if (box.Empty() || !fl_not_clipped(box.X, box.Y, box.W, box.H)) return;
  fl_push_clip(box.X, box.Y, box.W, box.H);
  if (const auto* shape = dynamic_cast<const TShape*>(&control)) {
    if (shape->Shape() == TShapeType::stCircle)
      PaintCircle(box, *shape, zoom);
    else
      PaintRoundRect(box, *shape, zoom);
  } else if (const auto* label = dynamic_cast<const TLabel*>(&control)) {
    PaintLabel(box, *label, formColor, zoom);
  } else if (const auto* bar = dynamic_cast<const TProgressBar*>(&control)) {
    PaintProgressBar(box, *bar, zoom);
  } else if (const auto* image = dynamic_cast<const TImage*>(&control)) {
    PaintImage(box, *image, zoom);
  }
  fl_pop_clip();
}
