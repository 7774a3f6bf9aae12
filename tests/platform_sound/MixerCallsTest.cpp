/*
 * Runs the calls of TMixerCalls against a mixer model whose line settings sit in a table in
 * memory. Each test builds a TTableMixer from lines described by Source, looks for a line or
 * control through the calls, and checks the result code together with what reached the caller's
 * structures. TTableMixer answers the model's reads and writes, and its Fails switch makes them
 * report failure, so the error paths can be tested without a device.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "SoundTestSupport.h"
#include "platform/sound/MixerCalls.h"
#include "platform/sound/MixerModel.h"

namespace {

// Lines whose settings live here and whose reads and writes fail on demand.
class TTableMixer final : public TMixerModel {
 public:
  // Volumes takes its size in the initializer, before the body moves the lines away, so there is
  // one pair of values for each line.
  explicit TTableMixer(std::vector<TMixerLineInfo> lines) : Volumes(lines.size()) {
    SetLines(true, std::move(lines));
  }
  bool Fails = false;
  std::vector<std::array<DWORD, 2>> Volumes;

 private:
  bool ReadMute(std::size_t, bool& muted) override {
    // The out value is filled in even when the read fails, here and in ReadVolume, so a caller
    // that passed it on without looking at the result would show up in the test of failures.
    muted = true;
    return !Fails;
  }
  bool ReadVolume(std::size_t line, DWORD channel, DWORD& volume) override {
    volume = Volumes[line][channel];
    return !Fails;
  }
  bool WriteMute(std::size_t, bool) override { return !Fails; }
  bool WriteVolume(std::size_t line, int channel, DWORD volume) override {
    if (Fails) return false;
    // A negative channel stands for the whole line: the one value goes to both channels.
    if (channel < 0) {
      Volumes[line] = {volume, volume};
    } else {
      Volumes[line][static_cast<std::size_t>(channel)] = volume;
    }
    return true;
  }
};

TMixerLineInfo Source(DWORD type, bool mute, bool volume) {
  return {soundtest::KindOf(type), false, 2, mute, volume, "Short", "Long", "Control"};
}

MMRESULT FindLine(TMixerModel& mixer, DWORD query, MIXERLINEA& line) {
  line.cbStruct = sizeof line;
  return TMixerCalls(mixer).GetLineInfo(0, &line, query);
}

TEST(MixerModel, SourcesAreWalkedOnlyUnderADestination) {
  // The only line is a source and there is no destination, so lookups by index fail even for index
  // 0, while the search by component type still reaches it.
  TTableMixer mixer({Source(MIXERLINE_COMPONENTTYPE_SRC_LINE, true, true)});
  MIXERLINEA line{};
  EXPECT_EQ(FindLine(mixer, MIXER_GETLINEINFOF_DESTINATION, line), MIXERR_INVALLINE);
  line.dwSource = 0;
  EXPECT_EQ(FindLine(mixer, MIXER_GETLINEINFOF_SOURCE, line), MIXERR_INVALLINE);
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  ASSERT_EQ(FindLine(mixer, MIXER_GETLINEINFOF_COMPONENTTYPE, line), 0u);
  EXPECT_EQ(line.dwLineID, 0x00010000u);
  EXPECT_STREQ(line.szName, "Long");
}

TEST(MixerModel, ALineWithOneControlOffersOnlyThatOne) {
  TTableMixer mixer({Source(MIXERLINE_COMPONENTTYPE_SRC_LINE, true, false)});
  MIXERLINEA line{};
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  ASSERT_EQ(FindLine(mixer, MIXER_GETLINEINFOF_COMPONENTTYPE, line), 0u);
  EXPECT_EQ(line.cControls, 1u);

  // Records larger than the program's, as a caller may pass them.
  struct TWide {
    MIXERCONTROLA Control;
    char Spare[20];
  };
  std::array<TWide, 2> records{};
  MIXERLINECONTROLSA controls{sizeof controls, line.dwLineID,      0, 2,
                              sizeof(TWide),   &records[0].Control};
  // Two records are asked for but the line has only its mute, so the count does not match and the
  // call is refused.
  EXPECT_EQ(TMixerCalls(mixer).GetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ALL),
            MMSYSERR_INVALPARAM);
  controls.cControls = 1;
  ASSERT_EQ(TMixerCalls(mixer).GetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ALL), 0u);
  EXPECT_EQ(records[0].Control.dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
  EXPECT_STREQ(records[0].Control.szName, "Control Mute");
  EXPECT_EQ(records[1].Control.dwControlType, 0u) << "nothing written past the one control";

  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  EXPECT_EQ(TMixerCalls(mixer).GetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE),
            MIXERR_INVALCONTROL);
  // A line's volume ID is its mute ID plus one, as with 1 and 2 in the next test. The ID of a
  // control the line lacks must be refused as well.
  controls.dwControlType = records[0].Control.dwControlID + 1;  // where its volume would be
  EXPECT_EQ(TMixerCalls(mixer).GetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ONEBYID),
            MIXERR_INVALCONTROL);
}

TEST(MixerModel, AFailedReadOrWriteIsAnErrorAndLeavesTheCallersValues) {
  TTableMixer mixer({Source(MIXERLINE_COMPONENTTYPE_SRC_LINE, true, true)});
  mixer.Volumes[0] = {100, 200};
  const DWORD volumeControl = 2;
  std::array<DWORD, 2> values{7, 7};
  MIXERCONTROLDETAILS details{sizeof details, volumeControl, 2, 0, sizeof(DWORD), values.data()};
  ASSERT_EQ(TMixerCalls(mixer).GetControlDetails(0, &details, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
  EXPECT_EQ(values, (std::array<DWORD, 2>{100, 200}));

  mixer.Fails = true;
  values = {7, 7};
  EXPECT_EQ(TMixerCalls(mixer).GetControlDetails(0, &details, MIXER_GETCONTROLDETAILSF_VALUE),
            MMSYSERR_ERROR);
  EXPECT_EQ(values, (std::array<DWORD, 2>{7, 7}));
  // WriteVolume returns before it stores while Fails is set, so the table keeps 100 and 200.
  EXPECT_EQ(TMixerCalls(mixer).SetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE),
            MMSYSERR_ERROR);
  details.dwControlID = volumeControl - 1;
  details.cChannels = 1;
  EXPECT_EQ(TMixerCalls(mixer).GetControlDetails(0, &details, MIXER_GETCONTROLDETAILSF_VALUE),
            MMSYSERR_ERROR);
  EXPECT_EQ(values[0], 7u);
}

}  // namespace
