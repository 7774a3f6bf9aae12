// The display as the console prints it and as wait-for reads it.

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "form/DisplayText.h"

namespace {

using namespace wintest;

class DisplayText : public WindowTest {
 public:
  // The bar is hidden because a visible one adds its percentage to the line, which would spoil the
  // exact comparisons.
  void SetUp() override {
    WindowTest::SetUp();
    Form = &Create();
    // As start-up leaves it outside a calibration.
    Form->ProgressBar.Visible = false;
  }
  // Sets both properties, since a caption counts only while its label is visible. DisplayLine
  // reads the controls, so the tests set them directly and not through the display model.
  void Show(TLabel& label, const char* caption) {
    label.Caption = caption;
    label.Visible = true;
  }
  TMainForm* Form = nullptr;
};

// A caption still held by InfoLabel must not reach the line while a reading is on show.
TEST_F(DisplayText, AReadingIsTheResultAlone) {
  ShowAReading(*Form);
  Form->InfoLabel.Caption = "left over";
  EXPECT_EQ(DisplayLine(*Form), "100 nF");
}

// The order is fixed: InfoLabel, ExtraLabel, then the progress, with a bar sign between the parts
// that are present.
TEST_F(DisplayText, TwoTextLinesAreJoinedAndTheProgressFollows) {
  Show(Form->InfoLabel, "calibration step 1 : leave");
  Show(Form->ExtraLabel, "connections open, click continue");
  EXPECT_EQ(DisplayLine(*Form), "calibration step 1 : leave | connections open, click continue");

  Form->ExtraLabel.Visible = false;
  Show(Form->InfoLabel, "calibration step 1 ...");
  Form->ProgressBar.Visible = true;
  Form->ProgressBar.Position = 45;
  EXPECT_EQ(DisplayLine(*Form), "calibration step 1 ... | 45 %");
  // The engine counts on past the end; the bar stands full meanwhile.
  Form->ProgressBar.Position = 121;
  EXPECT_EQ(DisplayLine(*Form), "calibration step 1 ... | 100 %");
  Form->ProgressBar.Visible = false;
  EXPECT_EQ(DisplayLine(*Form), "calibration step 1 ...");
}

// No line at all is nullopt and not an empty string, and a label that is visible but empty counts
// as nothing shown.
TEST_F(DisplayText, HiddenOrEmptyTextsAreLeftOutAndNothingShownIsNoLine) {
  Form->InfoLabel.Visible = false;
  Form->ExtraLabel.Visible = false;
  Form->ResultLabel.Visible = false;
  Form->ProgressBar.Visible = false;
  EXPECT_EQ(DisplayLine(*Form), std::nullopt);
  Show(Form->ExtraLabel, "");
  EXPECT_EQ(DisplayLine(*Form), std::nullopt);
  Show(Form->ExtraLabel, "not calibrated !");
  EXPECT_EQ(DisplayLine(*Form), "not calibrated !");
}

// The captions are filled while the panel is still closed, so the first comparison shows that
// DiagnosticsOpen decides, not whether there is text.
TEST_F(DisplayText, TheDiagnosticsReadingsWhileThePanelIsOpen) {
  ShowAReading(*Form);
  Form->SpeakerLabel.Caption = "64 %";
  Form->LineLeftLabel.Caption = "23.5 %";
  Form->LineRightLabel.Caption = "58.0 %";
  EXPECT_EQ(DisplayLine(*Form), "100 nF");
  MeterState.DiagnosticsOpen = true;
  EXPECT_EQ(DisplayLine(*Form),
            "100 nF | speaker 64 % | line in left 23.5 % | line in right 58.0 %");
}

TEST_F(DisplayText, WaitForFindsAVisibleTextInAnyCase) {
  Show(Form->InfoLabel, "calibration step 2 : shortcircuit");
  Show(Form->ExtraLabel, "connections, click continue");
  EXPECT_TRUE(DisplayShows(*Form, "shortcircuit"));
  EXPECT_TRUE(DisplayShows(*Form, "Click Continue"));
  // The line from DisplayLine would contain this text, so the check proves that each label is
  // searched on its own.
  EXPECT_FALSE(DisplayShows(*Form, "shortcircuit | connections")) << "one text at a time";
  Form->ExtraLabel.Visible = false;
  EXPECT_FALSE(DisplayShows(*Form, "click continue"));
  Form->ResultLabel.Caption = "4.70 kOhm";
  EXPECT_FALSE(DisplayShows(*Form, "kOhm")) << "the result is hidden";
}

}  // namespace
