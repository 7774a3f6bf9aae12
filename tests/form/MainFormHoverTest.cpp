// Hover feedback: each handler's guard and steps, and which controls route
// their mouse moves where.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WindowTestSupport.h"

namespace {

using namespace wintest;

// The first four name buttons whose light is a shape's brush colour, the last three letters whose
// light is their font colour. tNone equals no entry in the loops below, so each comparison with it
// takes the "not the target" branch.
enum TTarget { tNone, tCal, tHelp, tLevel, tFreq, tR, tC, tL };

// One row of the table. The defaults describe a meter with results showing, no calibration under
// way and no fixed level, so a row spells out only what differs, though the initialisers go by
// position and any field before that one must be given too.
struct HoverCase {
  const char* Name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*Handler)(TMainForm&);
  TTarget Lights;  // tNone: everything goes back to normal
  bool ResultShown = true;
  int CalPhase = 0;
  bool FixedLevel = false;
  bool Acts = true;  // false: the guard fails and nothing at all changes
};

class Hover : public WindowTest, public ::testing::WithParamInterface<HoverCase> {
 public:
  // The card gets its lines before Start, because start-up checks the mixer and would otherwise
  // not find the lines it needs.
  void SetUp() override {
    WindowTest::SetUp();
    AddGoodLines();
    Form = &Start();
  }
  // Gives nullptr for the letters and for tNone, so callers loop over the four buttons only and
  // dereference without a check. LetterOf is the counterpart for the three letters.
  TShape* ShapeOf(TTarget t) const {
    switch (t) {
      case tCal:
        return &Form->CalShape;
      case tHelp:
        return &Form->HelpShape;
      case tLevel:
        return &Form->LevelShape;
      case tFreq:
        return &Form->FreqShape;
      default:
        return nullptr;
    }
  }
  TLabel* LetterOf(TTarget t) const {
    switch (t) {
      case tR:
        return &Form->RLabel;
      case tC:
        return &Form->CLabel;
      case tL:
        return &Form->LLabel;
      default:
        return nullptr;
    }
  }
  // Everything lit but the target, which starts normal so that lighting it shows.
  void LightAllBut(TTarget target) {
    // Each control starts in the opposite of the state the test expects afterwards. For tCal,
    // CalShape starts at ButtonColour and the other three lit; a handler that forgets one of them
    // leaves it visibly wrong. With tNone everything starts lit.
    for (TTarget t : {tCal, tHelp, tLevel, tFreq})
      ShapeOf(t)->BrushColor = t == target ? ButtonColour : ButtonLitColour;
    for (TTarget t : {tR, tC, tL}) {
      // Only the colour differs in the font assigned back, so the letter keeps its name, height
      // and weight.
      TFont font = LetterOf(t)->Font;
      font.Color = t == target ? clBlue : clRed;
      LetterOf(t)->Font = font;
    }
  }
  TMainForm* Form = nullptr;
};

TEST_P(Hover, LightsItsTargetAndPutsTheOthersBackOrDoesNothing) {
  const HoverCase& c = GetParam();
  // Set after SetUp has run start-up, which leaves its own values in MeterState. The handlers'
  // guards read these fields when called.
  MeterState.ResultShown = c.ResultShown;
  MeterState.CalPhase = static_cast<std::uint8_t>(c.CalPhase);
  MeterState.FixedLevelMode = c.FixedLevel;
  LightAllBut(c.Lights);
  // Taken after the lighting and before the call, so that a handler whose guard fails is held to
  // changing nothing on the form or the card, not just to leaving its own target alone.
  const TFormSnapshot before = Snapshot(*Form, Card);

  c.Handler(*Form);
  if (!c.Acts) {
    EXPECT_EQ(Snapshot(*Form, Card), before);
    return;
  }
  // Exactly one button may be lit, or none when the target is a letter or tNone. Lighting a letter
  // therefore also has to put all four buttons back, and lighting a button all three letters.
  for (TTarget t : {tCal, tHelp, tLevel, tFreq})
    EXPECT_EQ(ShapeOf(t)->BrushColor(), t == c.Lights ? ButtonLitColour : ButtonColour)
        << ShapeOf(t)->Name;
  for (TTarget t : {tR, tC, tL})
    EXPECT_EQ(LetterOf(t)->Font->Color, t == c.Lights ? clRed : clBlue) << LetterOf(t)->Name;
}

using F = TMainForm;
// The calibrate button lights with results showing, or in phases 1 and 3 while it waits for a
// click; phases 2 and 4 and a fixed level block it. The letters need results. Help, level,
// frequency and the background act in whatever state their rows set. All rows pass the same point,
// 3,4, since the outcome is about state and not position.
INSTANTIATE_TEST_SUITE_P(
    Table, Hover,
    ::testing::Values(
        HoverCase{"Background", [](F& f) { f.FormMouseMove(3, 4); }, tNone},
        HoverCase{"BackgroundWithoutResults", [](F& f) { f.FormMouseMove(3, 4); }, tNone, false, 2,
                  true},
        HoverCase{"CalWhileResultsShow", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal},
        HoverCase{"CalWaitingForOpen", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, false, 1},
        HoverCase{"CalWaitingForShort", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, false, 3},
        HoverCase{"CalDuringStep1", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, false, 2, false,
                  false},
        HoverCase{"CalDuringStep2", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, false, 4, false,
                  false},
        HoverCase{"CalWithoutResults", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, false, 0,
                  false, false},
        HoverCase{"CalAtFixedLevel", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, true, 0, true,
                  false},
        HoverCase{"CalAtFixedLevelWaiting", [](F& f) { f.CalLabelMouseMove(3, 4); }, tCal, false, 1,
                  true, false},
        HoverCase{"Help", [](F& f) { f.HelpLabelMouseMove(3, 4); }, tHelp},
        HoverCase{"HelpWithoutResults", [](F& f) { f.HelpLabelMouseMove(3, 4); }, tHelp, false, 2,
                  true},
        HoverCase{"Level", [](F& f) { f.LevelLabelMouseMove(3, 4); }, tLevel, false},
        HoverCase{"Freq", [](F& f) { f.FreqLabelMouseMove(3, 4); }, tFreq, false, 0, true},
        HoverCase{"R", [](F& f) { f.RLabelMouseMove(3, 4); }, tR},
        HoverCase{"C", [](F& f) { f.CLabelMouseMove(3, 4); }, tC},
        HoverCase{"L", [](F& f) { f.LLabelMouseMove(3, 4); }, tL},
        HoverCase{"RWithoutResults", [](F& f) { f.RLabelMouseMove(3, 4); }, tR, false, 0, false,
                  false},
        HoverCase{"CWithoutResults", [](F& f) { f.CLabelMouseMove(3, 4); }, tC, false, 0, false,
                  false},
        HoverCase{"LDuringCalibration", [](F& f) { f.LLabelMouseMove(3, 4); }, tL, false, 2, false,
                  false}),
    [](const auto& info) { return std::string(info.param.Name); });

// GoogleTest does not let one suite mix TEST_P and TEST_F, so the plain tests get a suite name of
// their own and inherit the set-up. They have no parameter, and GetParam must not be called in
// them.
class HoverRouting : public Hover {};

TEST_F(HoverRouting, MovesReachTheirHandlersThroughTheForm) {
  TMainForm& f = *Form;
  // The reading, the double click and the level clicks bring every control in the route table into
  // view; a hidden one would get no moves.
  ShowAReading(f);
  f.OrskImageDblClick();
  f.LevelLabelClick();  // FreqLabel shows
  f.LevelLabelClick();
  f.LevelLabelClick();
  ASSERT_TRUE(f.FreqLabel.Visible());
  MeterState.FixedLevelMode = false;  // let the calibrate button light
  MeterState.ResultShown = true;
  // Display holds what is to be shown, and the form's own label follows when ShowDisplay runs, so
  // the two lines belong together in this order.
  f.Display.CalLabel.Visible = true;
  f.ShowDisplay();

  // Goes through the form's MouseMove instead of calling a handler, so the form has to find the
  // control under the point. CalLabel at 79,56 and 76 by 20 gives 117,66.
  auto centre = [&](const TControl& c) {
    f.MouseMove(c.Left() + c.Width() / 2, c.Top() + c.Height() / 2);
  };
  // Lit is a closure, not a stored bool, because it is asked again after each move and must read
  // the colour as it is then.
  struct Route {
    const TControl& Over;
    std::function<bool()> Lit;
  };
  const Route routes[] = {
      {f.CalLabel, [&] { return f.CalShape.BrushColor() == ButtonLitColour; }},
      {f.HelpLabel, [&] { return f.HelpShape.BrushColor() == ButtonLitColour; }},
      {f.LevelLabel, [&] { return f.LevelShape.BrushColor() == ButtonLitColour; }},
      {f.FreqLabel, [&] { return f.FreqShape.BrushColor() == ButtonLitColour; }},
      {f.RLabel, [&] { return f.RLabel.Font->Color == clRed; }},
      {f.CLabel, [&] { return f.CLabel.Font->Color == clRed; }},
      {f.LLabel, [&] { return f.LLabel.Font->Color == clRed; }},
  };
  for (const Route& r : routes) {
    centre(r.Over);
    EXPECT_TRUE(r.Lit()) << r.Over.Name;
    // The display panel and the emblem have no handler: the highlight stays.
    centre(f.ResultLabel);
    // The emblem, the progress bar and the diagnostics line are crossed one after another without
    // lighting the control again, so any one of them that reset the highlight would show in the
    // check after them.
    centre(f.OrskImage);
    centre(f.ProgressBar);
    centre(f.DiagnosticsLabel);
    EXPECT_TRUE(r.Lit()) << r.Over.Name << " after the panel";
    // The background, the knob and its dot put everything back.
    for (const auto& point : {std::pair{365, 5}, std::pair{300, 42}, std::pair{335, 41}}) {
      // The control is lit again before each point, or the second and third points would pass
      // merely because the first had already put it back. As laid out, 365,5 lies right of every
      // control, 300,42 is on the knob clear of the letters, and 335,41 is inside the dot.
      centre(r.Over);
      f.MouseMove(point.first, point.second);
      EXPECT_FALSE(r.Lit()) << r.Over.Name << " then " << point.first << "," << point.second;
    }
  }
}

TEST_F(HoverRouting, AHiddenLabelGetsNoMoves) {
  TMainForm& f = *Form;
  ShowAReading(f);
  f.Display.CalLabel.Visible = false;
  f.ShowDisplay();
  // The centre of CalLabel, 117,66. CalShape has the same rectangle, so with the label hidden the
  // move falls on the shape.
  f.MouseMove(79 + 38, 56 + 10);
  EXPECT_EQ(f.CalShape.BrushColor(), ButtonColour) << "the shape beneath has no handler";
  f.OrskImageDblClick();
  ASSERT_FALSE(f.FreqLabel.Visible());
  // The centre of FreqLabel, 318,158, with FreqShape in the same place beneath it.
  f.MouseMove(274 + 44, 148 + 10);
  EXPECT_EQ(f.FreqShape.BrushColor(), ButtonColour);
}

TEST_F(HoverRouting, OnlyARealChangeIsWritten) {
  TMainForm& f = *Form;
  ShowAReading(f);
  int changes = 0;
  f.OnChange = [&](TControl*) { ++changes; };
  // After start-up only the help button has to change colour, which makes one change. The other
  // buttons and letters are normal already and must not be written again.
  f.HelpLabelMouseMove(0, 0);
  EXPECT_EQ(changes, 1);
  // Ten more moves over a lit button add nothing. The first background move below makes the second
  // change, and the next one finds everything normal.
  for (int i = 0; i < 10; ++i) f.HelpLabelMouseMove(i, i);
  f.FormMouseMove(0, 0);
  f.FormMouseMove(1, 1);
  EXPECT_EQ(changes, 2) << "lit once, put back once";
  // The handler holds a reference to the local counter, and the form outlives this function, so it
  // must be taken off before the counter goes.
  f.OnChange = nullptr;
}

}  // namespace
