// Every sound-card call of a whole run fails once, one run per call: start-up,
// readings, a calibration step, the fixed output level and shutdown. Whatever
// fails, the run goes on or shows its error, ends, gives the mixer back what
// it changed and leaves the calibration file as it was.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace {

using namespace wintest;

using Volumes = std::array<DWORD, 2>;

const char* const GoodFile = "100000\r\n0.5\r\n2.5E-11\r\n1E-6\r\n";

// The calls a card can fail (the device counts cannot).
bool CanFail(const std::string& name) {
  return name != "waveInGetNumDevs" && name != "waveOutGetNumDevs" && name != "mixerGetNumDevs";
}

struct TPoint {
  std::string Call;
  unsigned Nth = 0;  // 0: no failure, the clean run
};

class FailureWalk : public WindowTest {
 public:
  // The run, with the point's call failing once. Every step is bounded: a
  // card that no longer delivers ends that part of the run.
  void RunWith(const TPoint& point) {
    UseScriptedCard();
    AddGoodLines();
    WriteFile("Brindavel.cal", GoodFile);
    if (point.Nth > 0) Card->FailCall(point.Call, point.Nth, MMSYSERR_ERROR);

    TMainForm& form = Create();
    // The length of the tone is not what is tested; a short one is cheap to
    // build again at each change of level or frequency.
    form.ToneGen.Duration = 10;
    form.Show();
    form.Activate();
    Deliver(7);
    // A calibration step under way: started and continued.
    form.CalLabelClick();
    form.CalLabelClick();
    Deliver(6);
    // The fixed output level at both frequencies, then back to measuring.
    form.OrskImageDblClick();
    form.LevelLabelClick();
    Deliver(1);
    form.FreqLabelClick();
    Deliver(1);
    form.LevelLabelClick();
    form.OrskImageDblClick();
    Deliver(1);
    Closed = form.Close() || form.Closed();
    Application.DestroyForms();
    MainForm = nullptr;
    Drain();
  }

  void ExpectLineAsFound(DWORD lineId, DWORD mute, Volumes volume) {
    const ScriptedLine& line = Card->Line(lineId);
    EXPECT_EQ(line.Mute != 0, mute != 0) << "line " << lineId;
    EXPECT_EQ(line.Volume, volume) << "line " << lineId;
  }

  bool Closed = false;
};

TEST_F(FailureWalk, EveryCallFailsOnceAndTheRunEndsWithTheCardPutBack) {
  // The points: every call the clean run makes, except the buffers handed
  // back while measuring and calibrating, of which a few stand for all.
  RunWith({});
  std::vector<TPoint> points;
  std::map<std::string, unsigned> seen;
  for (const ScriptedCall& call : Card->Calls()) {
    if (!CanFail(call.Name)) continue;
    const unsigned nth = ++seen[call.Name];
    if (call.Name == "waveInAddBuffer" && nth > 4 && nth != 8 && nth != 13) continue;
    points.push_back({call.Name, nth});
  }
  ASSERT_GT(seen["waveInAddBuffer"], 13u) << "the clean run measures and calibrates";
  ASSERT_GT(seen["mixerSetControlDetails"], 0u);
  ASSERT_GT(seen["PlaySoundA"], 0u);

  for (const TPoint& point : points) {
    SCOPED_TRACE(point.Call + " #" + std::to_string(point.Nth));
    RunWith(point);
    EXPECT_TRUE(Closed) << "the run ended";
    ExpectLineAsFound(SpeakersLine, MuteOn, {30000, 31000});
    ExpectLineAsFound(LineInLine, MuteOn, {1000, 2000});
    ExpectLineAsFound(WaveOutLineId, MuteOn, {40000, 41000});
    // The microphone's volume stays at the 0 start-up gave it; its mute comes back.
    EXPECT_EQ(Card->Line(MicrophoneLine).Mute, 0u);
    EXPECT_EQ(Card->OutputVolume, 0xFFFFFFFFu) << "the output volume as found";
    EXPECT_EQ(Card->OpenHandle(), 0u) << "capture closed";
    EXPECT_FALSE(Card->SoundPlaying());
    EXPECT_EQ(ReadFile("Brindavel.cal"), GoodFile);
  }
}

}  // namespace
