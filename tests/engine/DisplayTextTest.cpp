// The display as the console prints it, the log writes it and wait-for reads
// it: from the display model, as a person would read the window.

#include <gtest/gtest.h>

#include "engine/DisplayText.h"

namespace {

// The test framework builds this fixture anew for every test, so a caption or visibility set in
// one test never reaches the next.
class DisplayText : public ::testing::Test {
 public:
  void SetUp() override {
    // As start-up leaves it outside a calibration.
    Display.ResultLabel.Visible = false;
    Display.SecondaryLabel.Visible = false;
    Display.ProgressBar.Visible = false;
  }
  // Sets the text and makes the label visible together. A test that assigns Caption alone leaves
  // the label as hidden or shown as it was.
  static void Show(TLabelModel& label, const char* caption) {
    label.Caption = caption;
    label.Visible = true;
  }
  void ShowAReading() {
    Display.InfoLabel.Visible = false;
    Display.ExtraLabel.Visible = false;
    Show(Display.ResultLabel, "100 nF");
  }
  TDisplayModel Display;
};

TEST_F(DisplayText, AReadingIsTheResultAlone) {
  ShowAReading();
  // ShowAReading has hidden this label, so its old caption must stay out of the line even though
  // the text is still there.
  Display.InfoLabel.Caption = "left over";
  EXPECT_EQ(DisplayLine(Display), "100 nF");
  Show(Display.SecondaryLabel, "D 0.012");
  EXPECT_EQ(DisplayLine(Display), "100 nF | D 0.012");
}

TEST_F(DisplayText, TheSecondaryLineIsSeenOnlyWithTheValue) {
  ShowAReading();
  Show(Display.SecondaryLabel, "D 0.012");
  // The secondary label keeps its caption and its Visible flag here. Hiding the result alone must
  // drop it from the printed line and from the search.
  Display.ResultLabel.Visible = false;
  Show(Display.InfoLabel, "adjusting frequency");
  EXPECT_EQ(DisplayLine(Display), "adjusting frequency");
  EXPECT_FALSE(DisplayShows(Display, "D 0.012"));
}

TEST_F(DisplayText, TwoTextLinesAreJoinedAndTheProgressFollows) {
  Show(Display.InfoLabel, "calibration step 1 : leave");
  Show(Display.ExtraLabel, "connections open, click continue");
  EXPECT_EQ(DisplayLine(Display), "calibration step 1 : leave | connections open, click continue");

  Display.ExtraLabel.Visible = false;
  Show(Display.InfoLabel, "calibration step 1 ...");
  Display.ProgressBar.Visible = true;
  Display.ProgressBar.Position = 45;
  EXPECT_EQ(DisplayLine(Display), "calibration step 1 ... | 45 %");
  // The engine counts on past the end; the bar stands full meanwhile.
  Display.ProgressBar.Position = 121;
  // Position 121 is cut to 100 for the text, while 45 above went through unchanged.
  EXPECT_EQ(DisplayLine(Display), "calibration step 1 ... | 100 %");
  Display.ProgressBar.Visible = false;
  EXPECT_EQ(DisplayLine(Display), "calibration step 1 ...");
}

TEST_F(DisplayText, HiddenOrEmptyTextsAreLeftOutAndNothingShownIsNoLine) {
  Display.InfoLabel.Visible = false;
  Display.ExtraLabel.Visible = false;
  EXPECT_EQ(DisplayLine(Display), std::nullopt);
  Show(Display.ExtraLabel, "");
  // A visible label with an empty caption counts as nothing shown, so the answer is nullopt and
  // not an empty string.
  EXPECT_EQ(DisplayLine(Display), std::nullopt);
  Show(Display.ExtraLabel, "not calibrated !");
  EXPECT_EQ(DisplayLine(Display), "not calibrated !");
}

TEST_F(DisplayText, TheDiagnosticsReadingsAndSettingsWhileThePanelIsOpen) {
  ShowAReading();
  Display.SpeakerLabel.Caption = "64 %";
  Display.LineLeftLabel.Caption = "23.5 %";
  Display.LineRightLabel.Caption = "58.0 %";
  Display.ReferenceLabel.Caption = "Rref 10 kOhm";
  Display.TestFrequencyLabel.Caption = "980 Hz";
  // The captions are already set, but a closed panel keeps them all out of the line.
  EXPECT_EQ(DisplayLine(Display), "100 nF");
  Display.DiagnosticsOpen = true;
  EXPECT_EQ(DisplayLine(Display),
            "100 nF | speaker 64 % | line in left 23.5 % | line in right "
            "58.0 % | Rref 10 kOhm | 980 Hz");
  // The frequency has its own Visible flag besides the panel's: hiding it drops "980 Hz" together
  // with its separator and leaves the other settings in place.
  Display.TestFrequencyLabel.Visible = false;
  EXPECT_EQ(DisplayLine(Display),
            "100 nF | speaker 64 % | line in left 23.5 % | line in right 58.0 % | Rref 10 kOhm");
}

TEST_F(DisplayText, WaitForFindsAVisibleTextInAnyCase) {
  Show(Display.InfoLabel, "calibration step 2 : shortcircuit");
  Show(Display.ExtraLabel, "connections, click continue");
  EXPECT_TRUE(DisplayShows(Display, "shortcircuit"));
  EXPECT_TRUE(DisplayShows(Display, "Click Continue"));
  // Each label is searched by itself, so the separator that DisplayLine puts between texts can
  // never be part of a match.
  EXPECT_FALSE(DisplayShows(Display, "shortcircuit | connections")) << "one text at a time";
  Display.ExtraLabel.Visible = false;
  EXPECT_FALSE(DisplayShows(Display, "click continue"));
  Display.ResultLabel.Caption = "4.70 kOhm";
  EXPECT_FALSE(DisplayShows(Display, "kOhm")) << "the result is hidden";
}

}  // namespace
