// Where a sweep is written: the CSV the user names, the curve and plots beside it, and
// later sweeps of the same run beside the first instead of over it.

#include <gtest/gtest.h>

#include "sweep/SweepControl.h"

namespace {

TEST(SweepFiles, TheCurveAndPlotsBesideTheCsvWithItsStem) {
  std::string error;
  const auto files = SweepFilesFor("runs/speaker 1.CSV", error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->Csv, "runs/speaker 1.CSV");
  EXPECT_EQ(files->Zma, "runs/speaker 1.zma");
  EXPECT_EQ(files->Png, "runs/speaker 1.png");
  EXPECT_EQ(files->Svg, "runs/speaker 1.svg");
  for (const char* refused : {"speaker.png", "speaker", ".csv", "", "csv"}) {
    error.clear();
    EXPECT_FALSE(SweepFilesFor(refused, error)) << refused;
    EXPECT_NE(error.find("must end in .csv"), std::string::npos) << error;
  }
}

TEST(SweepFiles, LaterSweepsOfARunAreNumbered) {
  EXPECT_EQ(NumberedSweepFile("a.csv", 1), "a.csv");
  EXPECT_EQ(NumberedSweepFile("a.csv", 2), "a-2.csv");
  EXPECT_EQ(NumberedSweepFile("dir.v2/a.CSV", 13), "dir.v2/a-13.CSV");
}

}  // namespace
