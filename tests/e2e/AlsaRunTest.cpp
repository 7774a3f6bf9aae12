// The meter on alsa-lib without a sound card: PCM devices through alsa-lib's
// file plugin and mixers served by the test card's control plugin, named in
// an ALSA configuration of the test's own. The program's mixer calls, its
// checks at start, its saving and restoring and its exit codes all run
// against the real library.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TestCard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testcard::TTestCard;

// "io" records the zeros of a file and plays into nothing; "noplay" records
// the same and cannot play, "norecord" plays and cannot keep what it records
// (both write into a full disk); "playonly" has no capture side at all.
class AlsaRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = Dir.Path();
    std::ofstream(folder / "recorded.raw", std::ios::binary) << std::string(4 << 20, '\0');
    const std::string recorded = (folder / "recorded.raw").string();
    std::ofstream conf(folder / "asound.conf");
    auto file = [&](const std::string& name, const char* out, bool in) {
      conf << "pcm." << name << " {\n  type file\n  slave.pcm { type null }\n  file \"" << out
           << "\"\n"
           << (in ? "  infile \"" + recorded + "\"\n" : "") << "  format \"raw\"\n"
           << "  hint { show on description \"" << name << " for the tests\" }\n}\n";
    };
    file("io", "/dev/null", true);
    file("fullout", "/dev/full", false);
    file("fullin", "/dev/full", true);
    conf << "pcm.noplay { type asym playback.pcm \"fullout\" capture.pcm \"io\" }\n"
         << "pcm.norecord { type asym playback.pcm \"io\" capture.pcm \"fullin\" }\n"
         << "pcm.playonly { type asym playback.pcm \"io\" capture.pcm \"absent\" }\n"
         << testcard::CtlConfig(folder, Cards);
  }

  TProgramLaunch Console(std::vector<std::string> arguments) const {
    TProgramLaunch launch;
    launch.Argv = {BRINDAVEL_PROGRAM, "--console"};
    launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
    launch.Directory = Dir.Path();
    launch.Environment = {{"LC_ALL", "C.UTF-8"},
                          {"DISPLAY", std::nullopt},
                          {"ALSA_CONFIG_PATH", (fs::path(Dir.Path()) / "asound.conf").string()}};
    return launch;
  }
  testcard::TCardState State(const std::string& card) const {
    return testcard::ReadState(Dir.Path(), card);
  }

  TTempDirectory Dir;
  // A card is named by what it lacks; the control device "io" is the card
  // behind the device "io", as a real card's control device is.
  const std::vector<TTestCard> Cards = {
      {"io", "", "", ""},
      {"full", "", "", ""},
      {"no_master", "Master", "", ""},
      {"no_speakers", "Master PCM", "", ""},
      {"no_line", "Line", "", ""},
      {"no_line_in", "Line Capture", "", ""},
      {"mono_line", "", "Line", ""},
      {"mono_capture", "Line", "Capture", ""},
      {"no_mic", "Mic", "", ""},
      {"stubborn_master", "", "", "Master"},
      {"no_speakers_no_line_in", "Master PCM Line Capture", "", ""},
  };
};

// What start-up sets, and the card as it was found once the meter has closed.
TEST_F(AlsaRun, TheMixerIsSetForMeasuringAndPutBackAtTheEnd) {
  TProgram program(Console({"--device", "io", "--mixer", "full"}));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("initialisation", Clock::now() + 60s)) << program.Err();
  // The card writes its state file at every change.
  const testcard::TCardState set = State("full");
  EXPECT_EQ(set.at("Master Playback Switch"), (std::array<long, 2>{1, 1}));
  EXPECT_EQ(set.at("Master Playback Volume"), (std::array<long, 2>{31, 0}));
  EXPECT_EQ(set.at("Line Capture Switch"), (std::array<long, 2>{1, 1}));
  EXPECT_EQ(set.at("Line Capture Volume"), (std::array<long, 2>{31, 31}));
  EXPECT_EQ(set.at("Mic Playback Switch"), (std::array<long, 2>{0, 0}));
  EXPECT_EQ(set.at("Mic Playback Volume"), (std::array<long, 2>{0, 0}));
  EXPECT_EQ(set.at("PCM Playback Volume"), (std::array<long, 2>{31, 0}));
  program.Signal(SIGTERM);
  const TProgramResult r = program.Finish(Clock::now() + 60s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const testcard::TCardState after = State("full");
  EXPECT_EQ(after.at("Master Playback Volume"), (std::array<long, 2>{20, 20}));
  EXPECT_EQ(after.at("Line Capture Switch"), (std::array<long, 2>{0, 0})) << "muted as found";
  EXPECT_EQ(after.at("Line Capture Volume"), (std::array<long, 2>{10, 10}));
  EXPECT_EQ(after.at("PCM Playback Volume"), (std::array<long, 2>{25, 25}));
  EXPECT_EQ(after.at("Mic Playback Switch"), (std::array<long, 2>{1, 1}));
  EXPECT_EQ(after.at("Mic Playback Volume"), (std::array<long, 2>{0, 0})) << "stays silent";
}

// Every check of the start and every failure while measuring, on the card a
// user might have: the display's words, then exit code 1; a card that passes
// measures to the last buffer asked for.
TEST_F(AlsaRun, EachCardEndsTheRunAsItsMixerAndDevicesAllow) {
  struct TCase {
    const char* Device;
    const char* Mixer;
    const char* Shown;  // the last line's text; "" for a run that measures
  };
  const TCase cases[] = {
      {"absent", "full", "soundcard error : | no soundcard detected"},
      {"playonly", "full", "soundcard error : | failed to open soundcard"},
      {"io", "no_speakers", "soundcard error : | no speaker out detected"},
      {"io", "no_line_in", "soundcard error : | no line in detected"},
      {"io", "no_speakers_no_line_in", "soundcard error : | no line in detected"},
      {"io", "mono_line", "soundcard error : | line in is not stereo"},
      {"io", "mono_capture", "soundcard error : | line in is not stereo"},
      {"norecord", "full", "soundcard error : | recording stopped"},
      {"noplay", "full", "soundcard error : | playback stopped"},
      {"io", "no_master", ""},
      {"io", "no_line", ""},
      {"io", "no_mic", ""},
      {"io", "stubborn_master", ""},
      {"io", "none", ""},
      {"io", "", ""},  // the control device of the card behind the device
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Device) + " with the mixer " + c.Mixer);
    // The file plugin takes sound faster than real time; the full disk
    // refuses the player's writes only once its buffer has filled.
    const char* buffers = std::string(c.Device) == "noplay" ? "100000" : "12";
    std::vector<std::string> arguments{"--device", c.Device, "--buffers", buffers};
    if (*c.Mixer != '\0') arguments.insert(arguments.end(), {"--mixer", c.Mixer});
    const TProgramResult r = RunProgram(Console(arguments), 120s);
    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_FALSE(lines.empty()) << r.Err;
    const std::string last = lines.back().substr(lines.back().find("] ") + 2);
    if (*c.Shown != '\0') {
      EXPECT_EQ(last, c.Shown);
      EXPECT_EQ(r.ExitCode, 1);
    } else {
      EXPECT_EQ(last.find("soundcard error"), std::string::npos) << r.Out;
      EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }
  }
  EXPECT_EQ(State("stubborn_master").at("Master Playback Volume"), (std::array<long, 2>{20, 20}))
      << "the element that refuses keeps its value; the others were set and put back";
  EXPECT_EQ(State("stubborn_master").at("Line Capture Volume"), (std::array<long, 2>{10, 10}));
}

TEST_F(AlsaRun, ThePlayerSaysWhyTheToneStoppedAfterTheHeadphoneWarning) {
  const TProgramResult r = RunProgram(Console({"--device", "noplay", "--mixer", "full"}), 120s);
  EXPECT_EQ(r.ExitCode, 1);
  const std::vector<std::string> lines = Lines(r.Err);
  ASSERT_EQ(lines.size(), 2u) << r.Err;
  // The warning comes first, before the card's output is turned up.
  EXPECT_EQ(lines[0].rfind("brindavel: warning: the meter turns the sound card's output to full "
                           "volume; take off headphones",
                           0),
            0u)
      << lines[0];
  // The device the user named, and alsa-lib's words for the failure.
  EXPECT_EQ(lines[1].rfind("playback stopped: noplay stopped playing: ", 0), 0u) << lines[1];
}

TEST_F(AlsaRun, TheDeviceListSaysWhichHaveAStereoLineInput) {
  TProgramLaunch launch = Console({"--list-devices"});
  launch.Argv.erase(launch.Argv.begin() + 1);  // not a console run: a list
  const TProgramResult r = RunProgram(launch, 60s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("io\n    io for the tests\n    (records and plays; stereo line input)\n"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("fullout\n    fullout for the tests\n    (records and plays; no mixer "
                       "found)\n"),
            std::string::npos)
      << r.Out;
  // The rates --rate offers that each device takes.
  EXPECT_NE(r.Out.find("(records and plays; stereo line input)\n    44100, 48000, 88200, 96000, "
                       "176400, 192000 frames per second\n"),
            std::string::npos)
      << r.Out;
}

}  // namespace
