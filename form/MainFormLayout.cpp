/*
 * Builds the window in its constructor and keeps its controls in step with the engine's display
 * model. LayOut places the controls, fills in the model's first values and ends with a ShowDisplay
 * that writes them all out. From then on ShowDisplay compares the model with Shown, its copy of
 * what it last wrote, and touches only what differs. WireEvents then ties clicks, mouse moves and
 * the recorder's messages to the window's methods. A control that the model drives must be changed
 * through Display, since a value set on the control itself is not seen by that comparison.
 */
#include <stdexcept>

#include "form/MainForm.h"
#include "tonegen/WindowToneGen.h"

TMainForm* MainForm = nullptr;

namespace {

// Holds a reference, so the table places the window's own controls and not copies of them.
struct TPlacement {
  TControl& Control;
  int Left, Top, Width, Height;
};

TFont DisplayFont() { return TFont{}; }

TFont LetterFont() {
  TFont font;
  font.Height = 16;
  font.Color = clBlue;
  return font;
}

// Smaller than the value and dark on the panel's grey, so that it reads well.
TFont SecondaryFont() {
  TFont font;
  font.Height = 11;
  font.Bold = false;
  font.Color = clNavy;
  return font;
}

TFont ResultFont() {
  TFont font;
  font.Height = 27;
  font.Bold = false;
  font.Color = clBlue;
  return font;
}

// A label whose text sits in the middle of its fixed box, over what lies beneath.
void Centre(TLabel& label) {
  label.AutoSize = false;
  label.Alignment = TAlignment::taCenter;
  label.VerticalCentre = true;
  label.Transparent = true;
}

}  // namespace

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
  Name = "MainForm";
  Caption = "MainForm";
  Color = clBtnFace;
  Font = DisplayFont();
  ClientWidth = 369;
  // Laid out at the open height. The diagnostics controls start at 92, below the closed height of
  // 84, so closing the panel only has to shorten the window.
  ClientHeight = OpenClientHeight;
  BorderStyle = TFormBorderStyle::bsSingle;
  BorderIcons = TBorderIcons{true, true, false};
  Position = TPosition::poScreenCenter;

  // Layout comes first because it sets the boxes and the first texts; no handler of WireEvents is
  // attached until that is done.
  LayOut();
  WireEvents();

  ToneGen.Name = WindowToneGenName;
  // The table is the program's own; a failure here is a fault in it, not in
  // anything the user did.
  if (const TLoadResult loaded = ToneGen.ReadSettings(WindowToneGenSettings()); !loaded)
    throw std::logic_error("the tone generator's stored settings: " + loaded.Error);
}

TMainForm::~TMainForm() = default;

void TMainForm::SetFontColour(TLabel& label, TColor colour) {
  // The font is copied, changed and assigned back whole, so height and weight survive and the
  // change goes through the label's own Font property.
  TFont font = label.Font;
  font.Color = colour;
  label.Font = font;
}

void TMainForm::LayOut() {
  // The order of the rows is the stacking order, since each control is inserted in turn. A label
  // must follow the shape it lies on: CalLabel has the same box as CalShape, 79, 56, 76, 20, and
  // would be covered if it came first. The positions read further down also rely on these bounds
  // being set.
  const TPlacement places[] = {
      {ResultShape, 63, 8, 224, 40},      {InfoLabel, 63, 10, 224, 13},
      {ResultLabel, 63, 6, 224, 40},      {SecondaryLabel, 63, 35, 224, 13},
      {CalShape, 79, 56, 76, 20},         {HelpShape, 195, 56, 76, 20},
      {CalLabel, 79, 56, 76, 20},         {HelpLabel, 195, 56, 76, 20},
      {KnobShape, 295, 18, 48, 48},       {RLabel, 341, 10, 20, 20},
      {LLabel, 341, 54, 20, 20},          {SelectShape, 331, 37, 10, 10},
      {CLabel, 341, 32, 20, 20},          {ExtraLabel, 63, 30, 224, 13},
      {OrskImage, 8, 0, 47, 84},          {Label1, 8, 113, 129, 13},
      {Label2, 8, 134, 111, 13},          {Label3, 8, 155, 119, 13},
      {Label4, 145, 113, 4, 13},          {Label5, 145, 134, 4, 13},
      {Label6, 145, 155, 4, 13},          {SpeakerLabel, 160, 113, 100, 13},
      {LineLeftLabel, 160, 134, 100, 13}, {LineRightLabel, 160, 155, 100, 13},
      {DiagnosticsLabel, 8, 92, 353, 13}, {LevelShape, 274, 113, 88, 20},
      {LevelLabel, 274, 113, 88, 20},     {FreqShape, 274, 148, 88, 20},
      {FreqLabel, 274, 148, 88, 20},      {ProgressBar, 113, 28, 124, 15},
      {ReferenceLabel, 274, 134, 88, 13}, {TestFrequencyLabel, 274, 155, 88, 13},
  };
  for (const TPlacement& p : places) {
    p.Control.SetBounds(p.Left, p.Top, p.Width, p.Height);
    InsertControl(p.Control);
  }

  ResultShape.BrushColor = clInfoBk;

  for (TLabel* line : {&InfoLabel, &ExtraLabel}) {
    Centre(*line);
    line->ShowAccelChar = false;
  }
  Centre(ResultLabel);
  ResultLabel.Font = ResultFont();
  // The value's ink ends above the second line's, whose own ink starts a
  // little below its top.
  ResultLabel.InkBottom = SecondaryLabel.Top() - ResultLabel.Top();
  // Goes to the model, not the label: the first ShowDisplay writes every field and would undo a
  // value set on the label. InkBottom above comes to 35 - 6 = 29.
  Display.ResultLabel.Visible = false;
  Centre(SecondaryLabel);
  SecondaryLabel.ShowAccelChar = false;
  SecondaryLabel.Font = SecondaryFont();
  Display.SecondaryLabel.Visible = false;
  // The line belongs to the value: whatever hides the value hides it too.
  ResultLabel.OnChanged = [this, form = std::move(ResultLabel.OnChanged)] {
    if (!ResultLabel.Visible() && SecondaryLabel.Visible()) SecondaryLabel.Visible = false;
    // The handler that was there before is moved into this one and still runs, after the second
    // line has been hidden. Replacing it outright would cut off whoever was listening for the
    // label's changes.
    if (form) form();
  };

  Display.CalLabel.Caption = "calibrate";
  // Set on the label directly, because the help label has no entry in ShowDisplay's table; its
  // neighbours do and go through Display.
  HelpLabel.Caption = "help";
  Display.LevelLabel.Caption = "level 80 %";
  Display.FreqLabel.Caption = "xxx";
  for (TLabel* button : {&CalLabel, &HelpLabel, &LevelLabel, &FreqLabel}) Centre(*button);

  KnobShape.Shape = TShapeType::stCircle;
  SelectShape.Shape = TShapeType::stCircle;
  SelectShape.BrushColor = clNavy;

  // Takes the dot's laid-out place, 331 and 37, into the model. Without this the first ShowDisplay
  // would move the dot to whatever position the model started with.
  Display.SelectShape = {SelectShape.Left(), SelectShape.Top()};
  Display.RLabel.Caption = "R";
  Display.CLabel.Caption = "C";
  Display.LLabel.Caption = "L";
  for (TLabel* letter : {&RLabel, &CLabel, &LLabel}) {
    Centre(*letter);
    letter->Font = LetterFont();
  }

  OrskImage.Picture = "emblem";
  OrskImage.Stretch = true;
  OrskImage.BackgroundColor = WindowColour;

  Label1.Caption = "Speaker Left output";
  Label2.Caption = "Line In Left input";
  Label3.Caption = "Line In Right input";
  for (TLabel* colon : {&Label4, &Label5, &Label6}) colon->Caption = ":";

  // Fixed boxes keep the readings from changing size as their texts change.
  for (TLabel* reading : {&SpeakerLabel, &LineLeftLabel, &LineRightLabel})
    reading->AutoSize = false;

  for (TLabel* setting : {&ReferenceLabel, &TestFrequencyLabel}) {
    setting->AutoSize = false;
    Centre(*setting);
  }

  DiagnosticsLabel.Caption = "Diagnostics :";
  DiagnosticsLabel.AutoSize = false;
  DiagnosticsLabel.Alignment = TAlignment::taCenter;
  TFont red = DisplayFont();
  red.Color = clRed;
  DiagnosticsLabel.Font = red;

  ProgressBar.Min = 0;
  ProgressBar.Max = 100;
  // Must stay last in the layout, so that the first full write finds all the starting values in
  // Display.
  ShowDisplay();
}

namespace {

void ShowLabel(TLabel& label, const TLabelModel& model, const TLabelModel* shown) {
  // A null shown means nothing has been written yet, so both fields are. Later the comparison is
  // with the last model, not with the label.
  if (!shown || model.Caption != shown->Caption) label.Caption = std::string_view(model.Caption);
  if (!shown || model.Visible != shown->Visible) label.Visible = model.Visible;
}

}  // namespace

void TMainForm::ShowDisplay() {
  TDisplayModel& d = Display;
  // The line beneath the value is seen only while the value is.
  if (!d.ResultLabel.Visible) d.SecondaryLabel.Visible = false;
  // Only what changed is written, so that the views redraw only that; the
  // first time everything is.
  const TDisplayModel* was = Shown ? &*Shown : nullptr;
  // Pairs each label with its field in the model, so one loop can read the same field from the new
  // model and the old. A label missing here would never show what the engine writes for it.
  const std::pair<TLabel*, TLabelModel TDisplayModel::*> labels[] = {
      {&InfoLabel, &TDisplayModel::InfoLabel},
      {&ExtraLabel, &TDisplayModel::ExtraLabel},
      {&ResultLabel, &TDisplayModel::ResultLabel},
      {&SecondaryLabel, &TDisplayModel::SecondaryLabel},
      {&CalLabel, &TDisplayModel::CalLabel},
      {&SpeakerLabel, &TDisplayModel::SpeakerLabel},
      {&LineLeftLabel, &TDisplayModel::LineLeftLabel},
      {&LineRightLabel, &TDisplayModel::LineRightLabel},
      {&RLabel, &TDisplayModel::RLabel},
      {&CLabel, &TDisplayModel::CLabel},
      {&LLabel, &TDisplayModel::LLabel},
      {&LevelLabel, &TDisplayModel::LevelLabel},
      {&FreqLabel, &TDisplayModel::FreqLabel},
      {&ReferenceLabel, &TDisplayModel::ReferenceLabel},
      {&TestFrequencyLabel, &TDisplayModel::TestFrequencyLabel},
  };
  for (const auto& [label, field] : labels)
    ShowLabel(*label, d.*field, was ? &(was->*field) : nullptr);
  if (!was || d.ProgressBar.Position != was->ProgressBar.Position)
    ProgressBar.Position = d.ProgressBar.Position;
  if (!was || d.ProgressBar.Visible != was->ProgressBar.Visible)
    ProgressBar.Visible = d.ProgressBar.Visible;
  if (!was || d.SelectShape.Left != was->SelectShape.Left) SelectShape.Left = d.SelectShape.Left;
  if (!was || d.SelectShape.Top != was->SelectShape.Top) SelectShape.Top = d.SelectShape.Top;
  if (!was || d.FreqShape.Visible != was->FreqShape.Visible)
    FreqShape.Visible = d.FreqShape.Visible;
  // Copied only after all the writes, because was points into Shown and the comparisons above need
  // the old values.
  Shown = d;
}

void TMainForm::WireEvents() {
  OnCreate = [this] { FormCreate(); };
  OnActivate = [this] { FormActivate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  OnMouseMove = [this](int x, int y) { FormMouseMove(x, y); };

  // Clicks are taken by the labels, which lie over the button shapes and fill the same boxes. The
  // handlers capture this, so the window must stay at its address.
  CalLabel.OnClick = [this] { CalLabelClick(); };
  HelpLabel.OnClick = [this] { HelpLabelClick(); };
  RLabel.OnClick = [this] { RLabelClick(); };
  CLabel.OnClick = [this] { CLabelClick(); };
  LLabel.OnClick = [this] { LLabelClick(); };
  LevelLabel.OnClick = [this] { LevelLabelClick(); };
  FreqLabel.OnClick = [this] { FreqLabelClick(); };
  OrskImage.OnDblClick = [this] { OrskImageDblClick(); };
  // The value and the line beneath it cover the panel's shape, so all three take the same click.
  // Its result, whether the click could be taken, is dropped here.
  for (TControl* panel :
       std::initializer_list<TControl*>{&ResultShape, &ResultLabel, &SecondaryLabel})
    panel->OnClick = [this] { ResultShapeClick(); };

  // The coordinates are passed on as they come, relative to whichever control got them; the hover
  // methods ignore them.
  KnobShape.OnMouseMove = [this](int x, int y) { FormMouseMove(x, y); };
  SelectShape.OnMouseMove = [this](int x, int y) { FormMouseMove(x, y); };
  CalLabel.OnMouseMove = [this](int x, int y) { CalLabelMouseMove(x, y); };
  HelpLabel.OnMouseMove = [this](int x, int y) { HelpLabelMouseMove(x, y); };
  LevelLabel.OnMouseMove = [this](int x, int y) { LevelLabelMouseMove(x, y); };
  FreqLabel.OnMouseMove = [this](int x, int y) { FreqLabelMouseMove(x, y); };
  RLabel.OnMouseMove = [this](int x, int y) { RLabelMouseMove(x, y); };
  CLabel.OnMouseMove = [this](int x, int y) { CLabelMouseMove(x, y); };
  LLabel.OnMouseMove = [this](int x, int y) { LLabelMouseMove(x, y); };

  // Each recorded buffer arrives as a window message and is handled in BufferFull. The handler is
  // in place before OpenCapture can make a recorder on this window's handle.
  AddMessageHandler(MM_WIM_DATA, [this](const TMessage& message) { BufferFull(message); });
}
