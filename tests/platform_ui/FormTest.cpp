#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace {

constexpr UINT MM_WIM_DATA = 0x3C0;

// A button as the meter builds one: a transparent label over a shape, a knob
// that passes its mouse moves to the form, and a panel without handlers.
class TButtonForm : public TForm {
 public:
  TShape Panel{"Panel"};
  TShape CalShape{"CalShape"};
  TLabel CalLabel{"CalLabel"};
  TShape KnobShape{"KnobShape"};
  TProgressBar Bar{"Bar"};
  std::vector<std::string> Events;

  TButtonForm() {
    ClientWidth = 200;
    ClientHeight = 100;
    Panel.SetBounds(0, 0, 100, 50);
    CalShape.SetBounds(10, 60, 40, 20);
    CalLabel.SetBounds(10, 60, 40, 20);
    KnobShape.SetBounds(120, 10, 40, 40);
    Bar.SetBounds(20, 20, 60, 10);  // over the panel, as the progress bar lies over the display
    for (TControl* c :
         std::initializer_list<TControl*>{&Panel, &CalShape, &CalLabel, &KnobShape, &Bar})
      InsertControl(*c);
    CalLabel.OnMouseMove = [this](int x, int y) { Events.push_back("label " + Pos(x, y)); };
    CalLabel.OnClick = [this] { Events.push_back("label click"); };
    KnobShape.OnMouseMove = [this](int x, int y) { Events.push_back("knob " + Pos(x, y)); };
    OnMouseMove = [this](int x, int y) { Events.push_back("form " + Pos(x, y)); };
  }

 private:
  static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

TEST(Form, HitTestTakesTheTopmostVisibleControl) {
  TButtonForm form;
  struct Case {
    int X, Y;
    bool LabelVisible, BarVisible;
    TControl* Expected;
  };
  const Case cases[] = {
      {15, 65, true, true, &form.CalLabel},   // the label lies over its shape
      {15, 65, false, true, &form.CalShape},  // a hidden label lets the shape through
      {25, 25, true, true, &form.Bar},        // the bar lies over the panel
      {25, 25, true, false, &form.Panel},     //
      {49, 79, true, true, &form.CalLabel},   // last pixel inside
      {50, 80, true, true, nullptr},          // first pixel outside
      {190, 90, true, true, nullptr},         // background
      {-1, 5, true, true, nullptr},           // outside the client area
      {130, 100, true, true, nullptr},        //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    form.CalLabel.Visible = c.LabelVisible;
    form.Bar.Visible = c.BarVisible;
    EXPECT_EQ(form.ControlAt(c.X, c.Y), c.Expected);
  }
}

TEST(Form, ControlsBeyondTheClientAreaCannotBeHit) {
  TButtonForm form;
  form.ClientHeight = 50;
  EXPECT_EQ(form.ControlAt(15, 65), nullptr);
  form.ClientHeight = 100;
  EXPECT_EQ(form.ControlAt(15, 65), &form.CalLabel);
}

TEST(Form, PointerEventsGoToTheControlUnderThePointerOrTheBackground) {
  TButtonForm form;
  form.MouseMove(15, 65);    // label, in its own coordinates
  form.MouseMove(125, 12);   // knob passes its moves to the form's handler in the program
  form.MouseMove(190, 90);   // background
  form.MouseMove(25, 25);    // the bar has no handler and swallows the move
  form.MouseMove(500, 500);  // outside: nothing
  form.Click(15, 65);
  form.Click(190, 90);  // background has no click
  form.CalLabel.Visible = false;
  form.MouseMove(15, 65);  // the shape below has no handler either
  form.Click(15, 65);
  EXPECT_EQ(form.Events,
            (std::vector<std::string>{"label 5,5", "knob 5,2", "form 190,90", "label click"}));
}

TEST(Form, EveryAssignmentReachesTheViewHookWithItsControl) {
  TButtonForm form;
  std::vector<TControl*> changed;
  form.OnChange = [&](TControl* c) { changed.push_back(c); };
  form.CalLabel.Caption = "calibrate";
  form.CalShape.BrushColor = clRed;
  form.Bar.Position = 40;
  form.Bar.Position = 40;  // the same value is still reported
  form.Caption = "Brindavel v1.05";
  form.ClientHeight = 84;
  form.DoubleBuffered = true;
  form.RemoveControl(form.Panel);
  form.Panel.Visible = false;  // no longer on the form
  EXPECT_EQ(changed, (std::vector<TControl*>{&form.CalLabel, &form.CalShape, &form.Bar, &form.Bar,
                                             nullptr, nullptr, nullptr}));
  EXPECT_EQ(form.Controls().size(), 4u);
  EXPECT_EQ(form.FindControl("CalLabel"), &form.CalLabel);
  EXPECT_EQ(form.FindControl("Panel"), nullptr);
}

TEST(Form, MessageTableDeliversPostedMessagesInOrder) {
  TForm form;
  std::vector<TMessage> buffers;
  int other = 0;
  form.AddMessageHandler(MM_WIM_DATA, [&](const TMessage& m) { buffers.push_back(m); });
  form.AddMessageHandler(0x401, [&](const TMessage&) { ++other; });
  form.AddMessageHandler(0x401, [&](const TMessage&) { other += 10; });  // replaces
  ASSERT_TRUE(PostMessage(form.Handle(), MM_WIM_DATA, 7, 1000));
  ASSERT_TRUE(PostMessage(form.Handle(), 0x999, 0, 0));  // nobody handles it
  ASSERT_TRUE(PostMessage(form.Handle(), 0x401, 0, 0));
  ASSERT_TRUE(PostMessage(form.Handle(), MM_WIM_DATA, 7, 2000));
  EXPECT_TRUE(buffers.empty());  // nothing before the loop runs
  Application.ProcessMessages();
  ASSERT_EQ(buffers.size(), 2u);
  EXPECT_EQ(buffers[0].LParam, 1000);
  EXPECT_EQ(buffers[1].LParam, 2000);
  EXPECT_EQ(buffers[0].WParam, 7u);
  EXPECT_EQ(buffers[0].Window, form.Handle());
  EXPECT_EQ(other, 10);
}

TEST(Form, MessagesForADestroyedFormAreDropped) {
  int delivered = 0;
  auto form = std::make_unique<TForm>();
  form->AddMessageHandler(MM_WIM_DATA, [&](const TMessage&) { ++delivered; });
  const HWND handle = form->Handle();
  ASSERT_TRUE(PostMessage(handle, MM_WIM_DATA, 0, 0));
  form.reset();
  EXPECT_FALSE(PostMessage(handle, MM_WIM_DATA, 0, 0));
  auto successor = std::make_unique<TForm>();
  EXPECT_NE(successor->Handle(), handle);  // handles are not reused
  Application.ProcessMessages();
  EXPECT_EQ(delivered, 0);
}

TEST(Form, ActivatesOnceAndCloseRunsOnClose) {
  TForm form;
  int created = 0, activated = 0, closes = 0;
  TCloseAction answer = TCloseAction::caNone;
  form.OnCreate = [&] { ++created; };
  form.OnActivate = [&] { ++activated; };
  form.OnClose = [&](TCloseAction& action) {
    EXPECT_EQ(action, TCloseAction::caHide);
    ++closes;
    action = answer;
  };
  form.DoCreate();
  form.DoCreate();
  form.Show();
  form.Activate();
  form.Activate();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(activated, 1);
  EXPECT_TRUE(form.Visible());

  EXPECT_FALSE(form.Close());  // caNone keeps it open
  EXPECT_TRUE(form.Visible());
  answer = TCloseAction::caHide;
  ASSERT_TRUE(PostMessage(form.Handle(), WM_CLOSE, 0, 0));
  Application.ProcessMessages();
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(form.Close());  // already closed: OnClose does not run again
  form.Activate();
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(activated, 1);
}

}  // namespace
