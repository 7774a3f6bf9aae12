/*
 * Draws a sweep's impedance and phase as points arrive, then lists its findings and offers its
 * files for saving. Start builds the window once, later clearing and reusing it, and sets the
 * frequency range; AddPoint appends to the plot and asks for a redraw; Finish stores the summary
 * and makes the buttons; ShowFit adds lines to that stored summary. Calls to AddPoint, Finish and
 * ShowFit before the first Start do nothing. The widgets and the sweep's data live in TParts,
 * whose address the button callbacks use.
 */
#include "platform/ui/fltk/SweepWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/Dialogs.h"
#include "platform/ui/FileWriter.h"

namespace {

constexpr int PlotWidth = 640;
constexpr int PlotHeight = 360;
constexpr int SummaryHeight = 120;
constexpr int ButtonHeight = 25;
constexpr int ButtonWidth = 90;
constexpr int Margin = 8;
constexpr int Gap = 10;  // between the meter and this window
constexpr int MinimumWidth = 320, MinimumHeight = 300;
// Inside the plot: room for the axes' numbers.
constexpr int LeftRoom = 60, RightRoom = 50, TopRoom = 12, BottomRoom = 30;
// FLTK takes these as 0xRRGGBB00, so the blue part here is C0.
constexpr Fl_Color MagnitudeColour = 0x0000C000;  // blue
constexpr Fl_Color PhaseColour = 0xC0000000;      // red
constexpr Fl_Color GridColour = 0xD8D8D800;

struct TPoint {
  double Hertz, AbsZ, Phase;
};

// Three significant digits in the stream's default notation: 100 stays "100", 1000 becomes
// "1e+03".
std::string Short(double v) {
  std::ostringstream text;
  text.precision(3);
  text << v;
  return text.str();
}

// The plot: |Z| on a logarithmic scale at the left, the phase from -90 to
// 90 degrees at the right, the frequency on a logarithmic scale below.
class TPlot : public Fl_Widget {
 public:
  TPlot(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  double From = 20, To = 20000;
  std::vector<TPoint> Points;

 protected:
  void draw() override {
    // Keeps a curve or label that leaves the plot off its neighbours; the fl_pop_clip at the end
    // must be reached, as FLTK stacks clips.
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    const int left = x() + LeftRoom, right = x() + w() - RightRoom;
    const int top = y() + TopRoom, bottom = y() + h() - BottomRoom;
    // From must be above 0 for the logarithm. The lower bound on To keeps the axis from having no
    // width, which would divide by zero in px. From 20 to 20000 Hz over 530 pixels, 1000 Hz lands
    // 300 pixels right of `left`.
    const double lf = std::log10(From), hf = std::log10(std::max(To, From * 1.0001));
    const auto px = [&](double hz) {
      return left + static_cast<int>((std::log10(hz) - lf) / (hf - lf) * (right - left));
    };
    double lowZ = 1e300, highZ = 0;
    for (const TPoint& p : Points)
      if (p.AbsZ > 0 && std::isfinite(p.AbsZ))
        lowZ = std::min(lowZ, p.AbsZ), highZ = std::max(highZ, p.AbsZ);
    // Without a usable point the scale runs from 1 to 1e6 ohm, so the empty plot still has its
    // axes.
    if (highZ <= 0) lowZ = 1, highZ = 1e6;
    // The scale spans whole decades and at least one: 1592 ohm alone gives 3 to 4, and so does
    // exactly 1000, where floor and ceil are both 3. It is worked out again at each draw, so the
    // curve may rescale as points come in.
    const double lz = std::floor(std::log10(lowZ)),
                 hz = std::max(lz + 1, std::ceil(std::log10(highZ)));
    const auto pz = [&](double z) {
      return bottom - static_cast<int>((std::log10(z) - lz) / (hz - lz) * (bottom - top));
    };
    const auto pp = [&](double deg) {
      return bottom - static_cast<int>((std::clamp(deg, -90.0, 90.0) + 90) / 180 * (bottom - top));
    };
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE * 3 / 4 + 1);
    // Decades of frequency and of |Z|, and the phase's quarters.
    for (double d = std::ceil(lf); d <= hf; ++d) {
      // From 20 to 20000 Hz the loop gives lines at 100, 1000 and 10000.
      const int gx = px(std::pow(10.0, d));
      fl_color(GridColour);
      fl_yxline(gx, top, bottom);
      fl_color(FL_BLACK);
      fl_draw((Short(std::pow(10.0, d)) + " Hz").c_str(), gx - 30, bottom + 2, 60, BottomRoom - 4,
              FL_ALIGN_CENTER);
    }
    for (double d = lz; d <= hz; ++d) {
      const int gy = pz(std::pow(10.0, d));
      fl_color(GridColour);
      fl_xyline(left, gy, right);
      fl_color(MagnitudeColour);
      fl_draw(Short(std::pow(10.0, d)).c_str(), x(), gy - 8, LeftRoom - 4, 16, FL_ALIGN_RIGHT);
    }
    for (int deg = -90; deg <= 90; deg += 45) {
      fl_color(PhaseColour);
      fl_draw((std::to_string(deg) + "\xC2\xB0").c_str(), right + 4, pp(deg) - 8, RightRoom - 4, 16,
              FL_ALIGN_LEFT);
    }
    fl_color(FL_BLACK);
    fl_rect(left, top, right - left + 1, bottom - top + 1);
    fl_color(MagnitudeColour);
    fl_draw("|Z| ohm", left + 4, top + 2, 100, 16, FL_ALIGN_LEFT);
    fl_color(PhaseColour);
    fl_draw("phase", right - 104, top + 2, 100, 16, FL_ALIGN_RIGHT);
    // The curves, and a dot at each point, so the first point shows alone.
    for (const bool phase : {false, true}) {
      fl_color(phase ? PhaseColour : MagnitudeColour);
      // Set after the colour, since on Windows FLTK loses the style when the colour changes.
      fl_line_style(FL_SOLID, 2);
      for (std::size_t i = 0; i < Points.size(); ++i) {
        const TPoint& p = Points[i];
        // Written as a negated test so that NaN is skipped too. Such a point gets no dot, and the
        // curve breaks there instead of being joined across it.
        if (!(p.AbsZ > 0) || !std::isfinite(p.AbsZ)) continue;
        const int cx = px(p.Hertz), cy = phase ? pp(p.Phase) : pz(p.AbsZ);
        fl_rectf(cx - 2, cy - 2, 5, 5);
        if (i > 0 && Points[i - 1].AbsZ > 0 && std::isfinite(Points[i - 1].AbsZ)) {
          const TPoint& q = Points[i - 1];
          fl_line(px(q.Hertz), phase ? pp(q.Phase) : pz(q.AbsZ), cx, cy);
        }
      }
      // The line style is global to FLTK; left at 2 it would thicken what is drawn next.
      fl_line_style(0);
    }
    fl_pop_clip();
  }
};

// Empty only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Buttons and Files run in parallel: button n saves file n. The window is declared first so that
// it is destroyed after its widgets.
struct TSweepWindow::TParts {
  std::unique_ptr<Fl_Double_Window> Window;
  std::unique_ptr<TPlot> Plot;
  std::unique_ptr<Fl_Multiline_Output> Summary;
  std::vector<std::unique_ptr<Fl_Button>> Buttons;
  std::vector<TSavedFile> Files;
  std::string SweepText;  // the summary the sweep ended with, before any fit

  void Save(std::size_t index) {
    const TSavedFile& file = Files.at(index);
    const std::string name = std::filesystem::path(file.Path).filename().string();
    const std::string pattern = "*" + std::filesystem::path(file.Path).extension().string();
    const std::optional<std::string> target =
        AskFileName("save the sweep's " + file.Kind, pattern, name);
    // Nothing to do when the dialog was cancelled or the sweep's own file was picked.
    if (!target || *target == file.Path) return;
    std::string error;
    const std::optional<std::string> content = ReadWholeFile(file.Path);
    if (!content)
      error = "cannot read " + file.Path;
    else if (FileWriter::WriteWhole(*target, *content, error, FileWriter::TExisting::exReplace))
      return;
    MessageBoxA(0, error.c_str(), "save", MB_ICONERROR);
  }
};

TSweepWindow::TSweepWindow() : Parts(std::make_unique<TParts>()) {}

TSweepWindow::~TSweepWindow() {
  // The widgets leave the window before it goes.
  Parts->Buttons.clear();
  Parts->Summary.reset();
  Parts->Plot.reset();
}

void TSweepWindow::Start(const std::string& title, double fromHertz, double toHertz,
                         std::optional<TScreenBox> meter) {
  const int width = PlotWidth + 2 * Margin;
  const int height = PlotHeight + SummaryHeight + ButtonHeight + 4 * Margin;
  // Widgets made between the window's construction and end() become its children. The height is
  // 360 + 120 + 25 and four margins of 8, 537 in all.
  if (!Parts->Window) {
    Parts->Window = std::make_unique<Fl_Double_Window>(width, height);
    Parts->Plot = std::make_unique<TPlot>(Margin, Margin, PlotWidth, PlotHeight);
    Parts->Summary = std::make_unique<Fl_Multiline_Output>(Margin, 2 * Margin + PlotHeight,
                                                           PlotWidth, SummaryHeight);
    Parts->Summary->textfont(FL_COURIER);
    Parts->Summary->wrap(1);
    // A smaller screen gets a smaller plot; the text and the buttons keep
    // their height.
    Parts->Window->resizable(Parts->Plot.get());
    Parts->Window->end();
  }
  // Goes together with Files, so no button is left pointing at a file of the last sweep.
  Parts->Buttons.clear();
  Parts->Files.clear();
  Parts->Plot->From = fromHertz;
  Parts->Plot->To = toHertz;
  Parts->Plot->Points.clear();
  Parts->SweepText.clear();
  Parts->Summary->value("measuring...");
  Parts->Window->copy_label(title.c_str());
  // A window still on the screen stays where the user put it.
  if (meter && !Parts->Window->shown()) Place(*meter, width, height);
  Parts->Window->redraw();
  Parts->Window->show();
}

// Tries right, left, below and above the meter, and takes the first place that holds the full
// size. With a work area of 1920 by 1080 from 0,0 and a 400 by 300 meter at 100,100, the right
// side starts at 510 and is 1410 wide, so the 656 by 537 window goes to 510,100.
void TSweepWindow::Place(const TScreenBox& meter, int width, int height) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh, meter.X, meter.Y);
  // The frames the window manager adds are not known; a title bar's worth
  // is kept free above and below.
  constexpr int Frame = 30;
  struct TPlace {
    int X, Y, W, H;
  };
  const TPlace places[] = {
      {meter.X + meter.W + Gap, sy, sx + sw - (meter.X + meter.W + Gap), sh},  // right
      {sx, sy, meter.X - Gap - sx, sh},                                        // left
      {sx, meter.Y + meter.H + Frame + Gap, sw, sy + sh - (meter.Y + meter.H + Frame + Gap)},
      {sx, sy, sw, meter.Y - Frame - Gap - sy},  // above
  };
  const TPlace* best = &places[0];
  for (const TPlace& p : places) {
    const bool fits = p.W >= width && p.H >= height;
    if (fits) {
      best = &p;
      break;
    }
    // Where nothing fits, the place that can show the largest part of the window wins; on a tie
    // the earlier one stays.
    if (std::min(p.W, width) * std::min(p.H, height) >
        std::min(best->W, width) * std::min(best->H, height))
      best = &p;
  }
  // The minimum holds even when the place is smaller, so the window may then reach beyond it.
  const int w = std::clamp(best->W, MinimumWidth, width);
  const int h = std::clamp(best->H, MinimumHeight, height);
  // Near the meter within the place chosen.
  const int x = std::clamp(meter.X, best->X, std::max(best->X, best->X + best->W - w));
  // The inner max keeps the upper bound from falling below the lower one when the window is taller
  // than its place; std::clamp requires that.
  const int y = std::clamp(meter.Y, best->Y, std::max(best->Y, best->Y + best->H - h));
  Parts->Window->resize(x, y, w, h);
}

void TSweepWindow::AddPoint(double hertz, double absZ, double phaseDegrees) {
  if (!Parts->Plot) return;
  Parts->Plot->Points.push_back({hertz, absZ, phaseDegrees});
  Parts->Plot->redraw();
}

void TSweepWindow::Finish(const std::vector<std::string>& summary,
                          const std::vector<TSavedFile>& files) {
  if (!Parts->Window) return;
  std::string text;
  for (const std::string& line : summary) text += (text.empty() ? "" : "\n") + line;
  Parts->SweepText = text.empty() ? "sweep done" : text;
  Parts->Summary->value(Parts->SweepText.c_str());
  Parts->Files = files;
  Parts->Buttons.clear();
  // Makes the window the current group again, so that the new buttons become its children.
  Parts->Window->begin();
  int x = Margin;
  // Measured from the window's present height, which Place or the user may have changed.
  const int y = Parts->Window->h() - Margin - ButtonHeight;
  for (std::size_t i = 0; i < files.size(); ++i, x += ButtonWidth + Margin) {
    auto button = std::make_unique<Fl_Button>(x, y, ButtonWidth, ButtonHeight);
    button->copy_label(("save " + files[i].Kind + "...").c_str());
    // FLTK takes a plain function, so the lambda captures nothing: it gets TParts through `data`
    // and finds its file by looking up the widget's index.
    button->callback(
        [](Fl_Widget* w, void* data) {
          auto* parts = static_cast<TParts*>(data);
          for (std::size_t n = 0; n < parts->Buttons.size(); ++n)
            if (parts->Buttons[n].get() == w) return parts->Save(n);
        },
        Parts.get());
    Parts->Buttons.push_back(std::move(button));
  }
  Parts->Window->end();
  Parts->Window->redraw();
}

void TSweepWindow::ShowFit(const std::vector<std::string>& lines) {
  if (!Parts->Window) return;
  // Starts from the stored sweep text, not from what is displayed, so a second fit replaces the
  // first.
  std::string text = Parts->SweepText;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  Parts->Summary->value(text.c_str());
  // A long summary (a loudspeaker's) would hide the fit below its end.
  Parts->Summary->position(Parts->Summary->size());
  Parts->Window->show();
  Parts->Window->redraw();
}

bool TSweepWindow::Shown() const { return Parts->Window && Parts->Window->shown(); }

int TSweepWindow::Points() const {
  return Parts->Plot ? static_cast<int>(Parts->Plot->Points.size()) : 0;
}
