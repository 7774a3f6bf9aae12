/*
 * Tests how a card's mixer elements become Windows mixer lines, and how volumes and mutes pass
 * between the two. TFakeElements stands in for the card: it keeps raw values in maps that the
 * mixer changes through the TMixerElements calls and that the tests read directly. TMixerRig puts
 * a TLineMixer over the fake and sends requests through TMixerCalls, first looking up a control's
 * ID and then setting or getting values by that ID. Volumes on the caller's side run from 0 to
 * 65535, while the fake holds steps of each element's own range.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

#include "SoundTestSupport.h"
#include "platform/sound/MixerCalls.h"
#include "platform/sound/alsa/MixerLines.h"

namespace {

constexpr auto P = TMixerSide::msPlayback;
constexpr auto C = TMixerSide::msCapture;

TElementSide Both(long min, long max, bool mono = false) { return {true, true, mono, min, max}; }
TElementSide VolumeOnly(long min, long max) { return {true, false, false, min, max}; }
TElementSide SwitchOnly() { return {false, true, false, 0, 0}; }

// A card's elements with values the calls can read and change.
class TFakeElements final : public TMixerElements {
 public:
  explicit TFakeElements(std::vector<TElementInfo> table) : Table(std::move(table)) {
    for (const auto& e : Table) {
      for (const auto side : {P, C}) {
        // Both channels start at the side's minimum and each switch starts on. A side without
        // controls gets entries too, but Has keeps the four calls away from them.
        Volume[{e.Name, side}] = {e.Side(side).Min, e.Side(side).Min};
        Switch[{e.Name, side}] = true;
      }
    }
  }
  std::vector<TElementInfo> List() override { return Table; }
  bool GetVolume(const std::string& name, TMixerSide side, int channel, long& raw) override {
    if (!Has(name, side)) return false;
    // A mono side answers from the first slot whatever channel is asked for. On a stereo side the
    // channel is the array index, so it must be 0 or 1; a negative channel has a meaning in
    // SetVolume only.
    raw = Volume[{name, side}][Mono(name, side) ? 0 : channel];
    return true;
  }
  bool SetVolume(const std::string& name, TMixerSide side, int channel, long raw) override {
    if (!Has(name, side)) return false;
    auto& values = Volume[{name, side}];
    // A negative channel means the whole line. A mono side also fills both slots, so they stay
    // equal whichever channel was named.
    if (channel < 0 || Mono(name, side)) {
      values = {raw, raw};
    } else {
      values[static_cast<std::size_t>(channel)] = raw;
    }
    return true;
  }
  bool GetSwitch(const std::string& name, TMixerSide side, bool& on) override {
    if (!Has(name, side)) return false;
    on = Switch[{name, side}];
    return true;
  }
  bool SetSwitch(const std::string& name, TMixerSide side, bool on) override {
    if (!Has(name, side)) return false;
    Switch[{name, side}] = on;
    return true;
  }

  // Public so that a test can compare the raw values behind the mixer. Looking up a key that is
  // not there with [] adds a zero entry instead of failing, so names and sides in the tests must
  // match the table.
  std::map<std::pair<std::string, TMixerSide>, std::array<long, 2>> Volume;
  std::map<std::pair<std::string, TMixerSide>, bool> Switch;

 private:
  // A side exists when it has a volume or a switch. Either one is enough for all four calls, so
  // GetVolume on a side with only a switch succeeds and gives the stored value.
  bool Has(const std::string& name, TMixerSide side) const {
    for (const auto& e : Table) {
      if (e.Name == name && (e.Side(side).Volume || e.Side(side).Switch)) return true;
    }
    return false;
  }
  bool Mono(const std::string& name, TMixerSide side) const {
    for (const auto& e : Table) {
      if (e.Name == name) return e.Side(side).Mono;
    }
    return false;
  }
  std::vector<TElementInfo> Table;
};

// A usual onboard card: the line input is recorded through "Capture".
std::vector<TElementInfo> OnboardCard() {
  return {{"Master", Both(0, 87), {}},  {"PCM", VolumeOnly(0, 255), {}},
          {"Line", Both(0, 31), {}},    {"Mic", Both(0, 31), {}},
          {"Capture", {}, Both(0, 63)}, {"Mic Boost", VolumeOnly(0, 3), {}}};
}

// Writes the mapped lines as one string, so that a whole card is compared at once, order included.
// A stereo playback line on Master with both controls becomes "4=Master/p+mute+vol ". Each entry
// ends in a space, the last one too, and the expected strings must keep it.
std::string Mapping(const std::vector<TElementInfo>& elements) {
  std::string text;
  for (const auto& line : MapMixerLines(elements)) {
    text += std::to_string(ComponentTypeOf(line.Kind)) + "=" + line.Element +
            (line.Side == P ? "/p" : "/c") + (line.HasMute ? "+mute" : "") +
            (line.HasVolume ? "+vol" : "") + (line.Stereo ? "" : "+mono") + " ";
  }
  return text;
}

TEST(MixerLines, MapsTheLinesOfCommonCards) {
  struct TCase {
    const char* Card;
    std::vector<TElementInfo> Elements;
    const char* Expected;
  };
  // The numbers are Windows component types: 4 is the speakers, 4098 the line input, 4099 the
  // microphone and 4104 the wave output. The cases pin the choices between candidates: a capture
  // side on "Line" wins over "Capture", a microphone's playback side wins over its capture side,
  // and "PCM" serves as both speakers and wave output when there is no "Master". An element that
  // fits no line, such as "Mic Boost", is left out.
  const TCase cases[] = {
      {"onboard", OnboardCard(),
       "4=Master/p+mute+vol 4098=Capture/c+mute+vol 4099=Mic/p+mute+vol 4104=PCM/p+vol "},
      {"a sound server's mixer",
       {{"Master", Both(0, 65536), {}}, {"Capture", {}, Both(0, 65536)}},
       "4=Master/p+mute+vol 4098=Capture/c+mute+vol "},
      {"inputs with capture switches of their own",
       {{"Master", Both(0, 31), {}},
        {"Line", Both(0, 31), Both(0, 31)},
        {"Capture", {}, Both(0, 15)},
        {"Mic", Both(0, 31), Both(0, 31, true)}},
       "4=Master/p+mute+vol 4098=Line/c+mute+vol 4099=Mic/p+mute+vol "},
      {"USB with a mono microphone",
       {{"PCM", Both(0, 127), {}}, {"Mic", {}, Both(0, 16, true)}},
       "4=PCM/p+mute+vol 4099=Mic/c+mute+vol+mono 4104=PCM/p+mute+vol "},
      {"a master without a switch gives way to one with",
       {{"Master", VolumeOnly(0, 31), {}}, {"Speaker", Both(0, 31), {}}},
       "4=Speaker/p+mute+vol "},
      {"a switch alone is a line with a mute only",
       {{"Headphone", SwitchOnly(), {}}},
       "4=Headphone/p+mute "},
      {"no elements", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Mapping(c.Elements), c.Expected) << c.Card;
}

TEST(MixerLines, VolumesMapLinearlyOntoTheRawRange) {
  EXPECT_EQ(VolumeToRaw(0, 0, 31), 0);
  EXPECT_EQ(VolumeToRaw(65535, 0, 31), 31);
  EXPECT_EQ(VolumeToRaw(65535, -10239, 400), 400);
  EXPECT_EQ(VolumeToRaw(0, -10239, 400), -10239);
  // The exact value is 32767 * 2 / 65535, just under 1, so cutting off the fraction would give 0.
  EXPECT_EQ(VolumeToRaw(32767, 0, 2), 1) << "the nearest step";
  EXPECT_EQ(RawToVolume(87, 0, 87), 65535u);
  EXPECT_EQ(RawToVolume(500, 0, 87), 65535u) << "clamped";
  // With equal ends there is no span to divide by, so the result is fixed at 0.
  EXPECT_EQ(RawToVolume(5, 5, 5), 0u) << "an empty range";
  // A set followed by a get gives the same volume on a fine range; a get
  // followed by a set gives the same step on a coarse one.
  for (const long max : {65535L, 65536L, 100000L}) {
    // These ranges have at least as many steps as there are volumes, so no two volumes share a
    // step and each must come back unchanged.
    for (DWORD v = 0; v <= 65535; v += 97) {
      ASSERT_EQ(RawToVolume(VolumeToRaw(v, 0, max), 0, max), v) << max;
    }
  }
  for (const long max : {1L, 31L, 87L, 255L, 65535L}) {
    // Short ranges are tried at every step; only the widest one is sampled, to keep the loop
    // short.
    for (long raw = 0; raw <= max; raw += max > 300 ? 61 : 1) {
      ASSERT_EQ(VolumeToRaw(RawToVolume(raw, 0, max), 0, max), raw) << max;
    }
  }
  // 41942 * 31 / 65535 is about 19.84, which rounds to step 20, and 20 * 65535 / 31 is about
  // 42280.6, which rounds to 42281.
  EXPECT_EQ(RawToVolume(VolumeToRaw(41942, 0, 31), 0, 31), 42281u) << "the nearest of 32 steps";
}

// The mixer owns the fake elements, and Elements is a plain pointer into it, valid only as long as
// Mixer lives.
struct TMixerRig {
  explicit TMixerRig(std::vector<TElementInfo> table) {
    auto fake = std::make_unique<TFakeElements>(std::move(table));
    // The pointer has to be taken before the move in the next step, which leaves the unique_ptr
    // empty.
    Elements = fake.get();
    Mixer = std::make_unique<TLineMixer>(std::move(fake));
  }
  // dwControlID of the line's control, 0 when missing.
  DWORD Control(DWORD componentType, DWORD controlType) const {
    // The lookup takes two requests: the component type gives the line's ID, and that ID with the
    // control type gives the control. A failure of either gives 0, so a test cannot tell from the
    // result which of them was missing.
    MIXERLINEA line;
    line.cbStruct = sizeof line;
    line.dwComponentType = componentType;
    if (TMixerCalls(*Mixer).GetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != 0) return 0;
    MIXERCONTROLA control;
    MIXERLINECONTROLSA request;
    request.cbStruct = sizeof request;
    request.dwLineID = line.dwLineID;
    request.dwControlType = controlType;
    request.cControls = 1;
    request.cbmxctrl = sizeof control;
    request.pamxctrl = &control;
    if (TMixerCalls(*Mixer).GetLineControls(0, &request, MIXER_GETLINECONTROLSF_ONEBYTYPE) != 0)
      return 0;
    return control.dwControlID;
  }
  // The number of values becomes cChannels: one value addresses the whole line, two address left
  // and right. The vector is taken by value because paDetails points at writable memory.
  MMRESULT Set(DWORD control, std::vector<DWORD> values) {
    MIXERCONTROLDETAILS details;
    details.cbStruct = sizeof details;
    details.dwControlID = control;
    details.cChannels = static_cast<DWORD>(values.size());
    details.cbDetails = sizeof(DWORD);
    details.paDetails = values.data();
    return TMixerCalls(*Mixer).SetControlDetails(0, &details, 0);
  }
  // The caller sizes the vector first, since its size is the number of channels asked for; the
  // answers overwrite its contents.
  MMRESULT Get(DWORD control, std::vector<DWORD>& values) {
    MIXERCONTROLDETAILS details;
    details.cbStruct = sizeof details;
    details.dwControlID = control;
    details.cChannels = static_cast<DWORD>(values.size());
    details.cbDetails = sizeof(DWORD);
    details.paDetails = values.data();
    return TMixerCalls(*Mixer).GetControlDetails(0, &details, 0);
  }

  TFakeElements* Elements = nullptr;
  std::unique_ptr<TLineMixer> Mixer;
};

TEST(MixerLines, StereoLineTakesEachChannelAndMuteIsTheSwitchReversed) {
  TMixerRig rig(OnboardCard());
  const DWORD volume =
      rig.Control(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME);
  const DWORD mute =
      rig.Control(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_NE(volume, 0u);
  ASSERT_NE(mute, 0u);
  ASSERT_EQ(rig.Set(volume, {65535, 0}), 0u);
  EXPECT_EQ((rig.Elements->Volume[{"Master", P}]), (std::array<long, 2>{87, 0}));
  std::vector<DWORD> two(2);
  ASSERT_EQ(rig.Get(volume, two), 0u);
  EXPECT_EQ(two, (std::vector<DWORD>{65535, 0}));
  ASSERT_EQ(rig.Set(volume, {30000}), 0u) << "one value for the whole line";
  // 30000 * 87 / 65535 is about 39.8, so both channels land on step 40.
  EXPECT_EQ((rig.Elements->Volume[{"Master", P}]), (std::array<long, 2>{40, 40}));

  // A value other than 0 or 1 also counts as mute on. Muting turns the element's switch off,
  // because the switch means that sound passes.
  ASSERT_EQ(rig.Set(mute, {0xFFFFFFFFu}), 0u);
  EXPECT_FALSE((rig.Elements->Switch[{"Master", P}]));
  std::vector<DWORD> one(1);
  ASSERT_EQ(rig.Get(mute, one), 0u);
  EXPECT_NE(one[0], 0u);
  ASSERT_EQ(rig.Set(mute, {0}), 0u);
  EXPECT_TRUE((rig.Elements->Switch[{"Master", P}]));
}

TEST(MixerLines, MonoLineRefusesTwoChannelsAndTakesOneForTheWholeLine) {
  TMixerRig rig({{"Master", Both(0, 31), {}}, {"Capture", {}, Both(0, 63, true)}});
  const DWORD volume =
      rig.Control(MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME);
  ASSERT_NE(volume, 0u);
  // The refusal must come before anything is written for the pair; the single value that follows
  // is the form a mono line takes.
  EXPECT_EQ(rig.Set(volume, {65535, 65535}), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  ASSERT_EQ(rig.Set(volume, {65535}), 0u);
  EXPECT_EQ((rig.Elements->Volume[{"Capture", C}][0]), 63);
  std::vector<DWORD> two(2);
  // Reading two channels from a mono line must fail as well, but the error code is left open here.
  EXPECT_NE(rig.Get(volume, two), 0u);
  std::vector<DWORD> one(1);
  ASSERT_EQ(rig.Get(volume, one), 0u);
  EXPECT_EQ(one[0], 65535u);
  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  ASSERT_EQ(TMixerCalls(*rig.Mixer).GetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), 0u);
  EXPECT_EQ(line.cChannels, 1u);
}

TEST(MixerLines, MissingLinesControlsAndMixersAreRefused) {
  TMixerRig rig(OnboardCard());
  EXPECT_EQ(rig.Control(0x1005, MIXERCONTROL_CONTROLTYPE_MUTE), 0u) << "no such line";
  EXPECT_EQ(rig.Control(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_MUTE), 0u)
      << "PCM has no switch";
  // The volume control shows that the wave output line itself exists, so the 0 just before comes
  // from the missing switch and not from a missing line.
  EXPECT_NE(rig.Control(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_VOLUME), 0u);
  MIXERLINEA line;
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  // There is one mixer, with number 0, so 1 is already out of range.
  EXPECT_EQ(TMixerCalls(*rig.Mixer).GetLineInfo(1, &line, MIXER_GETLINEINFOF_COMPONENTTYPE),
            static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(rig.Set(99, {0}), static_cast<MMRESULT>(MIXERR_INVALCONTROL));

  // A mixer over no elements may be built and asked; it reports itself absent, and even device 0
  // is then a bad ID.
  TLineMixer none(nullptr);
  EXPECT_FALSE(none.Present());
  EXPECT_EQ(TMixerCalls(none).GetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE),
            static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
}

TEST(MixerLines, LinesAreFoundByDestinationSourceAndId) {
  TMixerRig rig(OnboardCard());
  MIXERLINEA speakers;
  speakers.cbStruct = sizeof speakers;
  ASSERT_EQ(TMixerCalls(*rig.Mixer).GetLineInfo(0, &speakers, MIXER_GETLINEINFOF_DESTINATION), 0u);
  EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  // Every mapped line except the speakers is a source: "Capture", "Mic" and "PCM" on this card.
  EXPECT_EQ(speakers.cConnections, 3u);
  EXPECT_STREQ(speakers.szShortName, "Master");
  for (DWORD source = 0; source < speakers.cConnections; ++source) {
    MIXERLINEA line;
    line.cbStruct = sizeof line;
    line.dwSource = source;
    ASSERT_EQ(TMixerCalls(*rig.Mixer).GetLineInfo(0, &line, MIXER_GETLINEINFOF_SOURCE), 0u);
    MIXERLINEA again;
    again.cbStruct = sizeof again;
    // The ID alone must lead back to the line that the source number gave.
    again.dwLineID = line.dwLineID;
    ASSERT_EQ(TMixerCalls(*rig.Mixer).GetLineInfo(0, &again, MIXER_GETLINEINFOF_LINEID), 0u);
    EXPECT_EQ(again.dwComponentType, line.dwComponentType);
  }
}

}  // namespace
