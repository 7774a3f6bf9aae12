/*
 * Checks the mixer helpers for mute, volume and saved state against a scripted sound system
 * instead of real hardware. The fixture installs a fresh card, a test adds lines to it and calls
 * the helpers, and the assertions look at the results, at the values left on the card and at the
 * log of service calls. Lines have to be added before a helper runs, because the helper looks its
 * line up by component type on the active card. StereoVolumeOk, SavedDestinations and SavedSources
 * are globals that outlive a test, so old values can carry over unless they are set first.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "capture/SoundcardUnit.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

// Found by the test macros beside the type, so it lives outside the unnamed namespace.
static void PrintTo(const SavedLineState& s, std::ostream* out) {
  *out << "{HasMute " << s.HasMute << ", Muted " << s.Muted << ", " << s.LeftLevel << "/"
       << s.RightLevel << "}";
}

namespace {

constexpr DWORD Speakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
constexpr DWORD LineIn = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr DWORD Microphone = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr DWORD WaveOut = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;

class MixerLines : public ::testing::Test {
 protected:
  ScriptedSoundSystem* Card = nullptr;

  // The raw pointer is taken before the move, because the active sound system owns the card from
  // then on. Card is usable until another system is installed.
  void SetUp() override {
    auto card = std::make_unique<ScriptedSoundSystem>();
    Card = card.get();
    SetActiveSoundSystem(std::move(card));
    StereoVolumeOk = false;
  }
  void TearDown() override { SetActiveSoundSystem(nullptr); }
};

TEST_F(MixerLines, AMissingTypeFailsEverywhereAndTouchesNothing) {
  Card->AddLine({Speakers});
  // Both start values are tried because a helper that wrote false on failure would go unnoticed if
  // the flag and muted were false already. The 11 and 22 below serve the same end for the levels.
  for (bool stereoOk : {false, true}) {
    StereoVolumeOk = stereoOk;
    bool muted = stereoOk;
    std::uint16_t left = 11;
    std::uint16_t right = 22;
    EXPECT_FALSE(GetLineMute(Microphone, muted));
    EXPECT_FALSE(SetLineMute(Microphone, true));
    EXPECT_FALSE(GetLineVolume(Microphone, left, right));
    EXPECT_FALSE(SetLineVolume(Microphone, 1, 2));
    EXPECT_FALSE(LineHasMute(Microphone));
    EXPECT_EQ(muted, stereoOk);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(right, 22);
    EXPECT_EQ(StereoVolumeOk, stereoOk);
  }
  MIXERCONTROLA control{};
  EXPECT_EQ(FindLineControl(Microphone, MIXERCONTROL_CONTROLTYPE_MUTE, control), MIXERR_INVALLINE)
      << "the service's own result comes back";
}

TEST_F(MixerLines, LookupsAndValueRequestsAreShapedAsTheServiceExpects) {
  const DWORD line = Card->AddLine({LineIn, 2});
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  ASSERT_TRUE(SetLineVolume(LineIn, 40000, 20000));
  ASSERT_TRUE(GetLineVolume(LineIn, left, right));
  EXPECT_EQ(left, 40000);
  EXPECT_EQ(right, 20000);

  // Set and get take three calls apiece: find the line, find its volume control, then write or
  // read the values. Calls 0 to 2 therefore belong to SetLineVolume and 3 to 5 to GetLineVolume.
  const auto& calls = Card->Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].Name, "mixerGetLineInfoA");
  EXPECT_EQ(calls[0].Arguments[0], 0u) << "mixer 0";
  EXPECT_EQ(calls[0].Arguments[2], MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
  // Contents lists the structure's fields in order, so index 6 is the component type. The last
  // test relies on the same index to see which types were asked for.
  EXPECT_EQ(calls[0].Contents,
            (std::vector<std::uint64_t>{sizeof(MIXERLINEA), 0, 0, 0, 0, 0, LineIn, 0, 0, 0}))
      << "zeroed but for its size and the type";
  EXPECT_EQ(calls[1].Name, "mixerGetLineControlsA");
  EXPECT_EQ(calls[1].Arguments[2], MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
  ASSERT_EQ(calls[1].Contents.size(), 6u);
  EXPECT_EQ(calls[1].Contents[0], sizeof(MIXERLINECONTROLSA));
  EXPECT_EQ(calls[1].Contents[1], line);
  EXPECT_EQ(calls[1].Contents[2], MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(calls[1].Contents[3], 1u);
  EXPECT_EQ(calls[1].Contents[4], sizeof(MIXERCONTROLA));
  EXPECT_EQ(calls[2].Name, "mixerSetControlDetails");
  EXPECT_EQ(calls[2].Arguments[2], 0u);
  // Six structure fields come first and the two channel values follow at 6 and 7, which makes
  // eight. Index 2 is the channel count.
  ASSERT_EQ(calls[2].Contents.size(), 8u);
  EXPECT_EQ(calls[2].Contents[0], sizeof(MIXERCONTROLDETAILS));
  EXPECT_EQ(calls[2].Contents[1], Card->Line(line).VolumeControlID);
  EXPECT_EQ(calls[2].Contents[2], 2u);
  EXPECT_EQ(calls[2].Contents[3], 0u);
  EXPECT_EQ(calls[2].Contents[4], sizeof(DWORD));
  EXPECT_EQ(calls[2].Contents[6], 40000u) << "left first";
  EXPECT_EQ(calls[2].Contents[7], 20000u);
  EXPECT_EQ(calls[5].Name, "mixerGetControlDetailsA");
  EXPECT_EQ(calls[5].Arguments[2], 0u);
}

TEST_F(MixerLines, MuteWithoutVolume) {
  const DWORD line = Card->AddLine({Microphone, 2, true, false});
  Card->Line(line).Mute = 1;
  StereoVolumeOk = true;
  std::uint16_t left = 5;
  std::uint16_t right = 6;
  // The line is found but it has no volume control, so the flag stays alone. When the control
  // exists and the write is refused, the flag does change, as a later test shows.
  EXPECT_FALSE(SetLineVolume(Microphone, 100, 200));
  EXPECT_TRUE(StereoVolumeOk) << "left as it was";
  EXPECT_FALSE(GetLineVolume(Microphone, left, right));
  EXPECT_EQ(left, 5);
  EXPECT_EQ(right, 6);

  SaveMixerState();
  // The microphone type is 0x1003, and its low digit gives source index 3. A card value of 1
  // counts as muted, although SetLineMute itself writes all bits set. With no volume control the
  // levels are saved as 0.
  EXPECT_EQ(SavedSources[3], (SavedLineState{true, true, 0, 0}));

  bool muted = true;
  ASSERT_TRUE(SetLineMute(Microphone, false));
  EXPECT_EQ(Card->Line(line).Mute, 0u);
  ASSERT_TRUE(GetLineMute(Microphone, muted));
  EXPECT_FALSE(muted);
  ASSERT_TRUE(SetLineMute(Microphone, true));
  EXPECT_EQ(Card->Line(line).Mute, 0xFFFFFFFFu) << "written as all bits set";
  ASSERT_TRUE(GetLineMute(Microphone, muted));
  EXPECT_TRUE(muted);
  EXPECT_TRUE(LineHasMute(Microphone));
}

TEST_F(MixerLines, SetAndReadVolumeOnOneAndTwoChannelLines) {
  struct Case {
    const char* What;
    DWORD Channels;
    std::array<DWORD, 2> OnCard;
    bool StereoOk;
    std::uint16_t ReadLeft;
    std::uint16_t ReadRight;
  };
  // The same request, 65535 left and 0 right, goes to both cards. One channel can hold only the
  // left value, so 65535 reads back on both sides and the flag turns false. Two channels keep
  // 65535 and 0 apart.
  const Case cases[] = {
      {"one channel", 1, {65535, 65535}, false, 65535, 65535},
      {"two channels", 2, {65535, 0}, true, 65535, 0},
  };
  for (const auto& c : cases) {
    // A new card for this case keeps the previous LineIn line from being found first.
    SetUp();
    const DWORD line = Card->AddLine({LineIn, c.Channels, false, true});
    // Starting from the opposite value shows that the setter really writes the flag. It has to
    // follow SetUp, which resets it.
    StereoVolumeOk = !c.StereoOk;
    EXPECT_TRUE(SetLineVolume(LineIn, 65535, 0)) << c.What;
    EXPECT_EQ(StereoVolumeOk, c.StereoOk) << c.What;
    EXPECT_EQ(Card->Line(line).Volume, c.OnCard) << c.What;
    std::uint16_t left = 1;
    std::uint16_t right = 1;
    ASSERT_TRUE(GetLineVolume(LineIn, left, right)) << c.What;
    EXPECT_EQ(left, c.ReadLeft) << c.What;
    EXPECT_EQ(right, c.ReadRight) << c.What;
    EXPECT_FALSE(LineHasMute(LineIn)) << c.What;
  }
}

TEST_F(MixerLines, RefusedValueRequestsFallBackOnlyWhereTheyMay) {
  const DWORD line = Card->AddLine({Speakers, 2});
  Card->Line(line).Volume = {300, 400};
  Card->Line(line).Mute = 0xFFFFFFFFu;

  // Two channels refused for another reason: the one-channel read still answers.
  Card->FailNext("mixerGetControlDetailsA", MMSYSERR_ERROR);
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  // The single value read by the fallback is the left one, so 300 lands on both sides and the 400
  // is lost.
  ASSERT_TRUE(GetLineVolume(Speakers, left, right));
  EXPECT_EQ(left, 300);
  EXPECT_EQ(right, 300);

  // Two refusals use up the two-channel try and the one-channel try, so nothing is left to answer
  // and the outputs keep their 9.
  Card->FailNext("mixerGetControlDetailsA", MMSYSERR_ERROR, 2);
  left = right = 9;
  EXPECT_FALSE(GetLineVolume(Speakers, left, right));
  EXPECT_EQ(left, 9);
  EXPECT_EQ(right, 9);

  Card->FailNext("mixerSetControlDetails", MMSYSERR_ERROR, 2);
  StereoVolumeOk = true;
  EXPECT_FALSE(SetLineVolume(Speakers, 1, 2));
  EXPECT_FALSE(StereoVolumeOk) << "the control was found, so the flag says what happened";
  EXPECT_EQ(Card->Line(line).Volume, (std::array<DWORD, 2>{300, 400}));

  // Mute requests have no second try, so one refusal is enough to fail. The card's line is muted
  // here, so muted staying false shows that the output was not written.
  Card->FailNext("mixerGetControlDetailsA", MMSYSERR_ERROR);
  bool muted = false;
  EXPECT_FALSE(GetLineMute(Speakers, muted));
  EXPECT_FALSE(muted);
  Card->FailNext("mixerSetControlDetails", MMSYSERR_ERROR);
  EXPECT_FALSE(SetLineMute(Speakers, false));
  Card->FailNext("mixerGetLineControlsA", MIXERR_INVALCONTROL);
  EXPECT_FALSE(LineHasMute(Speakers));
}

TEST_F(MixerLines, SaveMixerStateFillsAll32Entries) {
  auto add = [&](DWORD type, DWORD channels, bool mute, bool volume, DWORD muted,
                 std::array<DWORD, 2> levels) {
    const DWORD id = Card->AddLine({type, channels, mute, volume});
    Card->Line(id).Mute = muted;
    Card->Line(id).Volume = levels;
  };
  add(Speakers, 2, true, true, 0, {1000, 2000});
  add(LineIn, 1, true, true, 0xFFFFFFFFu, {3000, 3000});
  add(Microphone, 1, true, false, 1, {0, 0});
  add(WaveOut, 2, false, true, 0, {4000, 5000});
  add(0, 2, true, true, 0, {0xFFFF1234u, 6});  // only the low 16 bits are volumes
  add(0x000F, 2, true, true, 0, {7, 8});
  add(0x100F, 2, true, true, 1, {9, 10});
  add(0x1010, 2, true, true, 1, {11, 12});    // past the saved range
  add(Speakers, 2, true, true, 1, {13, 14});  // a second line of a type already seen

  // Filling the arrays with values that no entry should end with exposes an entry that
  // SaveMixerState skips.
  const SavedLineState garbage{true, false, 99, 99};
  SavedDestinations.fill(garbage);
  SavedSources.fill(garbage);
  Card->ClearCalls();
  SaveMixerState();

  const SavedLineState absent{false, true, 0, 0};
  std::array<SavedLineState, 16> destinations;
  destinations.fill(absent);
  // Speakers are type 4, and the second speaker line with 13/14 never replaces the first. WaveOut
  // is type 0x1008, yet sources[8] stays absent: without a mute control its 4000/5000 are not
  // saved.
  destinations[0] = {true, false, 0x1234, 6};
  destinations[4] = {true, false, 1000, 2000};
  destinations[15] = {true, false, 7, 8};
  std::array<SavedLineState, 16> sources;
  sources.fill(absent);
  sources[2] = {true, true, 3000, 3000};
  sources[3] = {true, true, 0, 0};
  sources[15] = {true, true, 9, 10};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(SavedDestinations[i], destinations[i]) << "destination " << i;
    EXPECT_EQ(SavedSources[i], sources[i]) << "source " << i;
  }

  // Types are asked in order, each line's mute before its volume, and nothing is set.
  std::vector<std::uint64_t> asked;
  for (const auto& call : Card->CallsNamed("mixerGetLineInfoA")) {
    // A type may be looked up several times in a row, so neighbouring repeats collapse into one.
    // Coming back to a type later would still show up and fail the comparison.
    if (asked.empty() || asked.back() != call.Contents[6]) asked.push_back(call.Contents[6]);
  }
  std::vector<std::uint64_t> expected;
  for (DWORD t = 0; t < 16; ++t) expected.push_back(t);
  for (DWORD t = 0x1000; t < 0x1010; ++t) expected.push_back(t);
  EXPECT_EQ(asked, expected);
  EXPECT_TRUE(Card->CallsNamed("mixerSetControlDetails").empty());
}

}  // namespace
