// The window as laid out, before start-up changes anything: a form made
// without running its creation event.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace {

using wintest::WindowTest;

// Left and Top count from the window's client area. The order of the entries matters as much as
// the numbers, because the test below matches them to controls by index.
struct TPlace {
  const char* Name;
  int Left, Top, Width, Height;
};

// Bottom to top.
const TPlace Layout[] = {
    {"ResultShape", 63, 8, 224, 40},      {"InfoLabel", 63, 10, 224, 13},
    {"ResultLabel", 63, 6, 224, 40},      {"SecondaryLabel", 63, 35, 224, 13},
    {"CalShape", 79, 56, 76, 20},         {"HelpShape", 195, 56, 76, 20},
    {"CalLabel", 79, 56, 76, 20},         {"HelpLabel", 195, 56, 76, 20},
    {"KnobShape", 295, 18, 48, 48},       {"RLabel", 341, 10, 20, 20},
    {"LLabel", 341, 54, 20, 20},          {"SelectShape", 331, 37, 10, 10},
    {"CLabel", 341, 32, 20, 20},          {"ExtraLabel", 63, 30, 224, 13},
    {"OrskImage", 8, 0, 47, 84},          {"Label1", 8, 113, 129, 13},
    {"Label2", 8, 134, 111, 13},          {"Label3", 8, 155, 119, 13},
    {"Label4", 145, 113, 4, 13},          {"Label5", 145, 134, 4, 13},
    {"Label6", 145, 155, 4, 13},          {"SpeakerLabel", 160, 113, 100, 13},
    {"LineLeftLabel", 160, 134, 100, 13}, {"LineRightLabel", 160, 155, 100, 13},
    {"DiagnosticsLabel", 8, 92, 353, 13}, {"LevelShape", 274, 113, 88, 20},
    {"LevelLabel", 274, 113, 88, 20},     {"FreqShape", 274, 148, 88, 20},
    {"FreqLabel", 274, 148, 88, 20},      {"ProgressBar", 113, 28, 124, 15},
    {"ReferenceLabel", 274, 134, 88, 13}, {"TestFrequencyLabel", 274, 155, 88, 13},
};

TEST_F(WindowTest, EveryControlHasItsPlaceAndSizeInStackingOrder) {
  // Constructing the form directly, instead of through Start, keeps start-up from changing
  // captions, visibility or the window's height before they are compared.
  TMainForm form;
  const auto& controls = form.Controls();
  // An ASSERT, because the loop uses the same index for both lists and would read past the end of
  // Layout if the form had more controls.
  ASSERT_EQ(controls.size(), std::size(Layout));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TPlace& p = Layout[i];
    const TControl& c = *controls[i];
    // Stacking decides which control the mouse finds. CalShape at position 4 and CalLabel at 6
    // share one rectangle, and the label takes the clicks and moves because it is higher.
    // Inserting a control in the middle shifts every later entry, so the table must be changed at
    // the same index.
    EXPECT_EQ(c.Name, p.Name) << "at stacking position " << i;
    EXPECT_EQ(c.Left(), p.Left) << p.Name;
    EXPECT_EQ(c.Top(), p.Top) << p.Name;
    EXPECT_EQ(c.Width(), p.Width) << p.Name;
    EXPECT_EQ(c.Height(), p.Height) << p.Name;
  }
}

TEST_F(WindowTest, TheWindowIsFixedCentredAndAsLaidOut) {
  TMainForm form;
  EXPECT_EQ(form.Name, "MainForm");
  EXPECT_EQ(form.Caption(), "MainForm");
  EXPECT_EQ(form.Color(), clBtnFace);
  // The full height, with the diagnostics panel in view. The panel's lowest controls end at 168,
  // which leaves 8 pixels below them.
  EXPECT_EQ(form.ClientWidth(), 369);
  EXPECT_EQ(form.ClientHeight(), 176);
  EXPECT_EQ(form.BorderStyle(), TFormBorderStyle::bsSingle);
  EXPECT_EQ(form.BorderIcons(), (TBorderIcons{true, true, false}));
  EXPECT_EQ(form.Position(), TPosition::poScreenCenter);
  EXPECT_EQ(form.Font->Name, "Verdana");
  EXPECT_TRUE(form.Font->Bold);
  EXPECT_EQ(form.Font->Height, 11);
  EXPECT_EQ(form.Font->Color, clWindowText);
  EXPECT_FALSE(form.DoubleBuffered());
}

TEST_F(WindowTest, CaptionsFontsColoursAndVisibilityAsLaidOut) {
  TMainForm form;
  // Holds a reference to the label, so a failure can give the control's name and nothing is
  // copied.
  struct Text {
    const TLabel& Label;
    const char* Caption;
  };
  const Text texts[] = {
      {form.InfoLabel, ""},
      {form.ResultLabel, ""},
      {form.ExtraLabel, ""},
      {form.CalLabel, "calibrate"},
      {form.HelpLabel, "help"},
      {form.RLabel, "R"},
      {form.CLabel, "C"},
      {form.LLabel, "L"},
      {form.Label1, "Speaker Left output"},
      {form.Label2, "Line In Left input"},
      {form.Label3, "Line In Right input"},
      {form.Label4, ":"},
      {form.Label5, ":"},
      {form.Label6, ":"},
      {form.SpeakerLabel, ""},
      {form.LineLeftLabel, ""},
      {form.LineRightLabel, ""},
      {form.DiagnosticsLabel, "Diagnostics :"},
      {form.LevelLabel, "level 80 %"},
      {form.FreqLabel, "xxx"},
  };
  for (const Text& t : texts) EXPECT_EQ(t.Label.Caption(), t.Caption) << t.Label.Name;

  // Centred and transparent: the display lines, the buttons and the letters.
  for (const TLabel* l :
       {&form.InfoLabel, &form.ExtraLabel, &form.ResultLabel, &form.CalLabel, &form.HelpLabel,
        &form.LevelLabel, &form.FreqLabel, &form.RLabel, &form.CLabel, &form.LLabel}) {
    // The buttons' texts share the rectangle of the shape under them, so a label that painted its
    // own background would cover the shape and its highlight colour.
    EXPECT_EQ(l->Alignment(), TAlignment::taCenter) << l->Name;
    EXPECT_TRUE(l->VerticalCentre()) << l->Name;
    EXPECT_TRUE(l->Transparent()) << l->Name;
    // A label that fitted itself to its text would lose the laid-out rectangle, and with it both
    // the centring and the area that takes the mouse.
    EXPECT_FALSE(l->AutoSize()) << l->Name;
  }
  EXPECT_FALSE(form.InfoLabel.ShowAccelChar()) << "an ampersand is shown as it is";
  EXPECT_FALSE(form.ExtraLabel.ShowAccelChar());
  for (const TLabel* l : {&form.Label1, &form.Label2, &form.Label3})
    EXPECT_TRUE(l->AutoSize()) << l->Name;
  // The values beside the three names keep a fixed width of 100 and start at the left, so a value
  // of another length neither moves nor resizes the column.
  for (const TLabel* l : {&form.SpeakerLabel, &form.LineLeftLabel, &form.LineRightLabel}) {
    EXPECT_FALSE(l->AutoSize()) << l->Name;
    EXPECT_EQ(l->Alignment(), TAlignment::taLeftJustify) << l->Name;
  }
  EXPECT_EQ(form.DiagnosticsLabel.Alignment(), TAlignment::taCenter);
  EXPECT_FALSE(form.DiagnosticsLabel.AutoSize());
  EXPECT_EQ(form.DiagnosticsLabel.Font->Color, clRed);

  // The value's font departs from the form's in height, weight and colour: 27 and not bold, where
  // the form has 11 and bold.
  const TFont result = form.ResultLabel.Font;
  EXPECT_EQ(result.Name, "Verdana");
  EXPECT_EQ(result.Height, 27);
  EXPECT_FALSE(result.Bold);
  EXPECT_EQ(result.Color, clBlue);
  for (const TLabel* l : {&form.RLabel, &form.CLabel, &form.LLabel}) {
    EXPECT_EQ(l->Font->Height, 16) << l->Name;
    EXPECT_TRUE(l->Font->Bold) << l->Name;
    EXPECT_EQ(l->Font->Color, clBlue) << l->Name;
  }
  // One label from each group stands for the rest; these have the same height and weight as the
  // form's own font.
  for (const TLabel* l : {&form.InfoLabel, &form.CalLabel, &form.Label1, &form.SpeakerLabel}) {
    EXPECT_EQ(l->Font->Height, 11) << l->Name;
    EXPECT_TRUE(l->Font->Bold) << l->Name;
  }

  // The panel and the dot have colours of their own, so they are checked apart from the white
  // shapes in the loop below.
  EXPECT_EQ(form.ResultShape.BrushColor(), clInfoBk);
  EXPECT_EQ(form.SelectShape.BrushColor(), clNavy);
  for (const TShape* s :
       {&form.CalShape, &form.HelpShape, &form.LevelShape, &form.FreqShape, &form.KnobShape})
    EXPECT_EQ(s->BrushColor(), clWhite) << s->Name;
  EXPECT_EQ(form.KnobShape.Shape(), TShapeType::stCircle);
  EXPECT_EQ(form.SelectShape.Shape(), TShapeType::stCircle);
  for (const TShape* s :
       {&form.ResultShape, &form.CalShape, &form.HelpShape, &form.LevelShape, &form.FreqShape})
    EXPECT_EQ(s->Shape(), TShapeType::stRoundRect) << s->Name;
  // The emblem's background has to equal the window's colour, or its rectangle would stand out
  // from the form around it.
  EXPECT_EQ(form.OrskImage.BackgroundColor(), WindowColour);
  EXPECT_TRUE(form.OrskImage.Stretch());
  EXPECT_FALSE(form.OrskImage.Picture().empty());
  EXPECT_EQ(form.ProgressBar.Min(), 0);
  EXPECT_EQ(form.ProgressBar.Max(), 100);

  // FreqLabel counts as visible here, still with its "xxx" text, although it can be hidden once
  // the program runs. That is one reason this test must not go through start-up.
  for (const TControl* c : form.Controls())
    EXPECT_EQ(c->Visible(), c != &form.ResultLabel && c != &form.SecondaryLabel)
        << c->Name << ": only the result and the line beneath it start hidden";
}

TEST_F(WindowTest, EventsAreWiredAsTheTableSays) {
  TMainForm form;
  // A click on the display panel, wherever it lands on it, is the relative command.
  const std::vector<std::string> clickable = {
      "CalLabel",   "HelpLabel", "RLabel",      "LLabel",      "CLabel",
      "LevelLabel", "FreqLabel", "ResultShape", "ResultLabel", "SecondaryLabel"};
  // The button shapes are missing from both lists: their labels lie on top and take the events.
  // KnobShape and SelectShape are hovered but not clicked.
  const std::vector<std::string> hovered = {"CalLabel", "HelpLabel",  "KnobShape",
                                            "RLabel",   "LLabel",     "SelectShape",
                                            "CLabel",   "LevelLabel", "FreqLabel"};
  // Checked in both directions: a listed control must have a handler and an unlisted one must not.
  // A handler added to another control fails here until its name is in the list, and a misspelt
  // name fails as a missing one.
  for (const TControl* c : form.Controls()) {
    EXPECT_EQ(static_cast<bool>(c->OnClick), std::ranges::count(clickable, c->Name) == 1)
        << c->Name;
    EXPECT_EQ(static_cast<bool>(c->OnMouseMove), std::ranges::count(hovered, c->Name) == 1)
        << c->Name;
    // Compared by address, so the emblem is the one control that may answer a double click.
    EXPECT_EQ(static_cast<bool>(c->OnDblClick), c == &form.OrskImage) << c->Name;
  }
  // OnCreate is assigned although it has not run, since the form was made directly; start-up
  // depends on it being there.
  EXPECT_TRUE(form.OnCreate);
  EXPECT_TRUE(form.OnActivate);
  EXPECT_TRUE(form.OnClose);
  EXPECT_TRUE(form.OnMouseMove);
}

// The line beneath the value is legible on the panel and belongs to the value:
// whatever hides the value hides it too.
TEST_F(WindowTest, TheSecondaryLineIsSmallDarkAndGoesWithTheValue) {
  TMainForm form;
  EXPECT_GE(form.SecondaryLabel.Font().Height, 11);
  EXPECT_EQ(form.SecondaryLabel.Font().Color, clNavy);
  EXPECT_TRUE(form.SecondaryLabel.Transparent());
  // Inside the display panel, below the value's middle.
  EXPECT_GE(form.SecondaryLabel.Top(), form.ResultShape.Top());
  EXPECT_LE(form.SecondaryLabel.Top() + form.SecondaryLabel.Height(),
            form.ResultShape.Top() + form.ResultShape.Height());
  EXPECT_GT(form.SecondaryLabel.Top(), form.ResultLabel.Top() + form.ResultLabel.Height() / 2);
  // Both are made visible first. Between the two checks of SecondaryLabel only the value's
  // visibility changes, so the line must have followed the value and not a write of its own.
  form.ResultLabel.Visible = true;
  form.SecondaryLabel.Visible = true;
  form.ResultLabel.Caption = "100 nF";
  EXPECT_TRUE(form.SecondaryLabel.Visible());
  form.ResultLabel.Visible = false;
  EXPECT_FALSE(form.SecondaryLabel.Visible());
}

TEST_F(WindowTest, TheToneGeneratorIsMadeFromItsStoredSettings) {
  TMainForm form;
  EXPECT_EQ(form.ToneGen.Name, "ToneGen");
  // Being owned by the form is what makes the lookup by name on the next line work, and ties the
  // generator's life to the form's.
  EXPECT_EQ(form.ToneGen.Owner(), &form);
  EXPECT_EQ(form.FindComponent("ToneGen"), &form.ToneGen);
  EXPECT_EQ(form.ToneGen.Frequency(), 500);
  EXPECT_EQ(form.ToneGen.Duration(), 1000);
  EXPECT_EQ(form.ToneGen.Hold(), 100);
  EXPECT_TRUE(form.ToneGen.Loop());
  EXPECT_TRUE(form.ToneGen.Async());
  // The volumes are percentages and the card takes 16 bits a channel, left in the low word. 100
  // gives 65535, and 50 gives 65535 * 50 / 100 = 32767 after rounding down, which goes in the high
  // word.
  EXPECT_EQ(form.ToneGen.LeftVolume(), 100);
  EXPECT_EQ(form.ToneGen.RightVolume(), 50);
  EXPECT_FALSE(form.ToneGen.Stereo());
  // Read while Loading, so each stored volume reached the device at once.
  EXPECT_EQ(Card->OutputVolume, 65535u + (32767u << 16));
  // Making the form opens no recorder; that is left to start-up. Until then WaveIn has to be null.
  EXPECT_EQ(form.WaveIn, nullptr);
}

TEST_F(WindowTest, TheDiagnosticsPanelIsOutOfViewAt84) {
  TMainForm form;
  const int levelX = 274 + 44, levelY = 113 + 10;
  // Shows that the lookup does find the label at 318,123 while the window has its full height, so
  // the nulls further down come from the new height alone. It is the label and not LevelShape
  // because the label is higher in the stack.
  EXPECT_EQ(form.ControlAt(levelX, levelY), &form.LevelLabel);
  form.ClientHeight = 84;
  for (const TControl* c : form.Controls()) {
    // Picks out the diagnostics panel by position: its topmost control starts at 92. The emblem
    // ends at exactly 84 and belongs to the part that stays in view.
    if (c->Top() < 92) continue;
    EXPECT_EQ(form.ControlAt(c->Left() + c->Width() / 2, c->Top() + c->Height() / 2), nullptr)
        << c->Name;
  }
}

}  // namespace
