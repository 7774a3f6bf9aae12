/*
 * Exercises a sound card's mixer through Windows-style mixer calls and compares the settings with
 * the gain the card reports for each line and channel. A component type is first resolved to a
 * line, then the line's mute or volume to a control id, and that id is used to set or read values.
 * TMixerUser chains these steps and returns the first error on the way, or 0. Other tests take
 * lines away from the card, or find lines by index and id instead of by type. Every test builds
 * its own mixer, so no setting carries over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SoundTestSupport.h"
#include "platform/sound/CardMixer.h"
#include "platform/sound/MixerCalls.h"

namespace {

// The calls as the program's mixer routines make them.
struct TMixerUser {
  TCardMixer& Mixer;

  // If the line lookup fails, the id is left as it was. If only the control lookup fails, the id
  // is still assigned from the local structure and the error is returned.
  MMRESULT Control(DWORD type, DWORD controlType, DWORD& id) const {
    MIXERLINEA line{};
    // These structures state their own size, and a call given too small a size is refused, as the
    // last test shows.
    line.cbStruct = sizeof line;
    line.dwComponentType = type;
    if (const MMRESULT r =
            TMixerCalls(Mixer).GetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE);
        r != 0)
      return r;
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = controlType;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    const MMRESULT r =
        TMixerCalls(Mixer).GetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
    id = control.dwControlID;
    return r;
  }

  // The number of values becomes the channel count of the call: one value addresses the line as a
  // whole, two address left and right. The vector is taken by value because the call structure
  // needs a pointer to data that is not const.
  MMRESULT Set(DWORD type, DWORD controlType, std::vector<DWORD> values) const {
    DWORD id = 0;
    if (const MMRESULT r = Control(type, controlType, id); r != 0) return r;
    MIXERCONTROLDETAILS details{sizeof(MIXERCONTROLDETAILS),
                                id,
                                static_cast<DWORD>(values.size()),
                                0,
                                sizeof(DWORD),
                                values.data()};
    return TMixerCalls(Mixer).SetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
  }

  // The caller sizes the vector beforehand: its length is the number of channels asked for, and
  // the call does not resize it.
  MMRESULT Get(DWORD type, DWORD controlType, std::vector<DWORD>& values) const {
    DWORD id = 0;
    if (const MMRESULT r = Control(type, controlType, id); r != 0) return r;
    MIXERCONTROLDETAILS details{sizeof(MIXERCONTROLDETAILS),
                                id,
                                static_cast<DWORD>(values.size()),
                                0,
                                sizeof(DWORD),
                                values.data()};
    return TMixerCalls(Mixer).GetControlDetails(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
  }
};

constexpr DWORD Speakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
constexpr DWORD LineIn = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr DWORD Microphone = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr DWORD WaveOut = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
constexpr DWORD Mute = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr DWORD Volume = MIXERCONTROL_CONTROLTYPE_VOLUME;

TEST(CardMixer, OffersTheFourLinesWithMuteAndVolume) {
  TCardMixer mixer;
  TMixerUser user{mixer};
  for (DWORD type : {Speakers, LineIn, Microphone, WaveOut}) {
    EXPECT_EQ(user.Set(type, Mute, {0xFFFFFFFFu}), 0u) << type;
    // Starting from 0 proves that the call wrote the value. Only nonzero is required of a muted
    // line, not the same bits that were set.
    std::vector<DWORD> muted{0};
    EXPECT_EQ(user.Get(type, Mute, muted), 0u);
    EXPECT_NE(muted[0], 0u);
    EXPECT_EQ(mixer.Gain(soundtest::KindOf(type), 0), 0.0) << "a muted line passes nothing";
    EXPECT_EQ(user.Set(type, Mute, {0}), 0u);
    // The volume has not been touched, so a gain of 1.0 also shows that a new mixer starts at full
    // volume.
    EXPECT_EQ(mixer.Gain(soundtest::KindOf(type), 0), 1.0);
  }
  EXPECT_EQ(user.Set(0x1005, Mute, {0}), MIXERR_INVALLINE) << "a type the card lacks";
  DWORD id = 0;
  // The line exists here and only the control is unknown, so the second lookup fails and gives a
  // different code from that of a missing line.
  EXPECT_EQ(user.Control(Speakers, 0x50030002u, id), MIXERR_INVALCONTROL);
}

TEST(CardMixer, StereoLinesTakeTwoValuesAndOneValueSetsTheWholeLine) {
  TCardMixer mixer;
  TMixerUser user{mixer};
  // 65535 is full volume and 0 is silence, so the left channel stays open and the right one is
  // closed.
  EXPECT_EQ(user.Set(LineIn, Volume, {65535, 0}), 0u);
  // The sevens are neither of the expected values, so a channel that was not written would show.
  std::vector<DWORD> both{7, 7};
  EXPECT_EQ(user.Get(LineIn, Volume, both), 0u);
  EXPECT_EQ(both, (std::vector<DWORD>{65535, 0}));
  EXPECT_DOUBLE_EQ(mixer.Gain(soundtest::KindOf(LineIn), 1), 0.0);

  EXPECT_EQ(user.Set(LineIn, Volume, {32768}), 0u);
  EXPECT_EQ(user.Get(LineIn, Volume, both), 0u);
  EXPECT_EQ(both, (std::vector<DWORD>{32768, 32768}));
  EXPECT_EQ(user.Set(LineIn, Volume, {1, 2, 3}), MMSYSERR_INVALPARAM);

  // The microphone is mono: two channels are refused, one is the line's value.
  EXPECT_EQ(user.Set(Microphone, Volume, {65535, 0}), MMSYSERR_INVALPARAM);
  EXPECT_EQ(user.Set(Microphone, Volume, {1234}), 0u);
  std::vector<DWORD> one{0};
  EXPECT_EQ(user.Get(Microphone, Volume, one), 0u);
  EXPECT_EQ(one[0], 1234u);
  std::vector<DWORD> two{0, 0};
  // Reading follows the same channel rule as writing: asking a mono line for two values is an
  // error and does not repeat the one value.
  EXPECT_EQ(user.Get(Microphone, Volume, two), MMSYSERR_INVALPARAM);
}

TEST(CardMixer, MonoLineInIsRefusedTwoChannels) {
  TCardMixerLines options;
  options.StereoLineIn = false;
  TCardMixer mixer{options};
  TMixerUser user{mixer};
  EXPECT_EQ(user.Set(LineIn, Volume, {65535, 65535}), MMSYSERR_INVALPARAM);
  EXPECT_EQ(user.Set(LineIn, Volume, {65535}), 0u);
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  line.dwComponentType = LineIn;
  ASSERT_EQ(TMixerCalls(mixer).GetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), 0u);
  // The line itself reports one channel, so a caller can learn how many values it takes before
  // setting any.
  EXPECT_EQ(line.cChannels, 1u);
}

TEST(CardMixer, ACardMayLackLines) {
  struct TCase {
    // A pointer to member lets the table name which option to switch off, so one loop covers all
    // four lines.
    bool TCardMixerLines::*Piece;
    DWORD Gone;
  };
  const TCase cases[] = {{&TCardMixerLines::Speakers, Speakers},
                         {&TCardMixerLines::LineIn, LineIn},
                         {&TCardMixerLines::Microphone, Microphone},
                         {&TCardMixerLines::WaveOut, WaveOut}};
  for (const auto& c : cases) {
    TCardMixerLines options;
    options.*c.Piece = false;
    TCardMixer mixer{options};
    TMixerUser user{mixer};
    // All four lines are asked each time, which shows that removing one leaves the others within
    // reach. That holds even for the speakers, the destination that the other three feed.
    for (DWORD type : {Speakers, LineIn, Microphone, WaveOut}) {
      std::vector<DWORD> muted{0};
      EXPECT_EQ(user.Get(type, Mute, muted), type == c.Gone ? MIXERR_INVALLINE : 0u) << type;
    }
    EXPECT_EQ(mixer.Gain(soundtest::KindOf(c.Gone), 0), 1.0) << "a missing line is not in the way";
  }
  TCardMixerLines none;
  // Without a card the call fails on the device number, a different error from a card that merely
  // lacks a line.
  none.Present = false;
  TCardMixer absent{none};
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  line.dwComponentType = Speakers;
  EXPECT_EQ(TMixerCalls(absent).GetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE),
            MMSYSERR_BADDEVICEID);
}

TEST(CardMixer, LinesCanBeWalkedByDestinationSourceAndId) {
  TCardMixer mixer;
  MIXERLINEA destination{};
  destination.cbStruct = sizeof destination;
  ASSERT_EQ(TMixerCalls(mixer).GetLineInfo(0, &destination, MIXER_GETLINEINFOF_DESTINATION), 0u);
  EXPECT_EQ(destination.dwComponentType, Speakers);
  EXPECT_EQ(destination.cConnections, 3u);
  std::vector<DWORD> types;
  for (DWORD s = 0; s < destination.cConnections; ++s) {
    MIXERLINEA source{};
    source.cbStruct = sizeof source;
    // The destination index stays 0 from the initialisation, so the source index counts the lines
    // that feed the speakers.
    source.dwSource = s;
    ASSERT_EQ(TMixerCalls(mixer).GetLineInfo(0, &source, MIXER_GETLINEINFOF_SOURCE), 0u);
    types.push_back(source.dwComponentType);
    // Only the id is carried over into a fresh structure, so a matching type must come from the
    // lookup by id.
    MIXERLINEA again{};
    again.cbStruct = sizeof again;
    again.dwLineID = source.dwLineID;
    ASSERT_EQ(TMixerCalls(mixer).GetLineInfo(0, &again, MIXER_GETLINEINFOF_LINEID), 0u);
    EXPECT_EQ(again.dwComponentType, source.dwComponentType);
    std::vector<MIXERCONTROLA> all(2);
    MIXERLINECONTROLSA controls{sizeof controls,       source.dwLineID, 0, 2,
                                sizeof(MIXERCONTROLA), all.data()};
    ASSERT_EQ(TMixerCalls(mixer).GetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ALL), 0u);
    EXPECT_EQ(all[0].dwControlType, Mute);
    EXPECT_EQ(all[1].dwControlType, Volume);
    MIXERCONTROLA byId{};
    // The line id goes in as 0 because the control id alone selects the control; the call fills in
    // the line it belongs to, which is checked next.
    MIXERLINECONTROLSA one{sizeof one, 0, all[1].dwControlID, 1, sizeof byId, &byId};
    ASSERT_EQ(TMixerCalls(mixer).GetLineControls(0, &one, MIXER_GETLINECONTROLSF_ONEBYID), 0u);
    EXPECT_EQ(one.dwLineID, source.dwLineID);
    EXPECT_EQ(byId.dwMaximum, 65535u);
  }
  // The order is part of the check, as callers reach these lines by index: 0 is wave output, 1
  // line input and 2 the microphone.
  EXPECT_EQ(types, (std::vector<DWORD>{WaveOut, LineIn, Microphone}));
  MIXERLINEA small{};
  small.cbStruct = 8;
  EXPECT_EQ(TMixerCalls(mixer).GetLineInfo(0, &small, MIXER_GETLINEINFOF_DESTINATION),
            MMSYSERR_INVALPARAM);
  destination.cbStruct = sizeof destination;
  // The structure is valid again, so the device number 1 is the only thing left to refuse.
  EXPECT_EQ(TMixerCalls(mixer).GetLineInfo(1, &destination, MIXER_GETLINEINFOF_DESTINATION),
            MMSYSERR_BADDEVICEID);
}

}  // namespace
