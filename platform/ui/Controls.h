#pragma once
// The controls of a form as plain objects: what they show and where, never how
// it is drawn. The views in fltk/ and console/ draw them.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/Property.h"

// 0x00BBGGRR, the byte order the program's colour constants are written in.
using TColor = std::uint32_t;
constexpr TColor RGB(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
constexpr unsigned RedOf(TColor c) { return c & 0xFF; }
constexpr unsigned GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(TColor c) { return (c >> 16) & 0xFF; }

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clRed = RGB(255, 0, 0);
inline constexpr TColor clNavy = RGB(0, 0, 128);
// The system colours resolve to the classic desktop scheme's values.
inline constexpr TColor clWindowText = RGB(0, 0, 0);
inline constexpr TColor clBtnFace = RGB(212, 208, 200);
inline constexpr TColor clInfoBk = RGB(255, 255, 225);

struct TFont {
  std::string Name = "Verdana";
  int Height = 11;  // pixels
  bool Bold = true;
  TColor Color = clWindowText;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TShapeType { stRoundRect, stCircle };

using TNotifyEvent = std::function<void()>;
// X and Y in the control's own client coordinates.
using TMouseMoveEvent = std::function<void(int X, int Y)>;

class TControl : public TChangeNotifier {
 public:
  explicit TControl(std::string name) : Name(std::move(name)) {}
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string Name;
  TProperty<int> Left{*this};
  TProperty<int> Top{*this};
  TProperty<int> Width{*this};
  TProperty<int> Height{*this};
  TProperty<bool> Visible{*this, true};
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseMoveEvent OnMouseMove;

  void SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
  }
  bool Contains(int x, int y) const {
    return x >= Left() && y >= Top() && x < Left() + Width() && y < Top() + Height();
  }
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  TProperty<std::string> Caption{*this};
  TProperty<TFont> Font{*this};
  TProperty<TAlignment> Alignment{*this, TAlignment::taLeftJustify};
  TProperty<bool> VerticalCentre{*this, false};
  TProperty<bool> Transparent{*this, false};
  TProperty<bool> AutoSize{*this, true};
  // An ampersand is shown as it is, not as the mark of an accelerator key.
  TProperty<bool> ShowAccelChar{*this, true};
  // Above 0: the text's ink stays above this row, counted from the label's
  // top. A caption whose glyphs would reach lower (the tail of a µ) is
  // raised by as much, so that it never touches a line below it.
  TProperty<int> InkBottom{*this, 0};
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

class TShape : public TControl {
 public:
  using TControl::TControl;
  TProperty<TShapeType> Shape{*this, TShapeType::stRoundRect};
  TProperty<TColor> BrushColor{*this, clWhite};
  TProperty<TPen> Pen{*this};
};

class TProgressBar : public TControl {
 public:
  using TControl::TControl;
  TProperty<int> Min{*this, 0};
  TProperty<int> Max{*this, 100};
  TProperty<int> Position{*this, 0};
};

class TImage : public TControl {
 public:
  using TControl::TControl;
  // Which picture to show: a name the views know how to draw.
  TProperty<std::string> Picture{*this};
  TProperty<bool> Stretch{*this, true};
  TProperty<TColor> BackgroundColor{*this, clBtnFace};
};
