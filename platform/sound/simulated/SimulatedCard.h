#pragma once
// The simulated card: a sound card wired as the meter expects, with a
// component of the user's choice between the terminals, so the whole program
// runs, calibrates and measures without hardware.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/CaptureDevice.h"
#include "platform/sound/CardClock.h"
#include "platform/sound/CardMixer.h"
#include "platform/sound/SoundCard.h"
#include "platform/sound/TestCircuit.h"
#include "platform/sound/simulated/ComponentText.h"
#include "platform/sound/simulated/InputSignal.h"
#include "platform/sound/simulated/SimOptions.h"
#include "platform/sound/simulated/SteadyState.h"

// The card for --simulate TEXT with the --sim-option values, in virtual time
// for --fast, its divider built with the reference resistance given unless an
// option sets its own. Null with a one-line error when the text or an option
// is wrong.
class TSimulatedCard;
std::unique_ptr<TSimulatedCard> MakeSimulatedCard(std::string_view component,
                                                  const std::vector<std::string>& simOptions,
                                                  bool virtualTime, std::string& error,
                                                  std::optional<double> reference = std::nullopt);

class TSimulatedCard final : public TSoundCard, public TTestCircuitControls {
 public:
  TSimulatedCard(const TSimOptions& options, TTestPart component, bool virtualTime);

  bool HasCapture() const override { return Options.Card && Options.Capture; }
  bool HasPlayback() const override { return Options.Card; }
  TCaptureStream& Capture() override { return Stream; }
  TMixerModel& Mixer() override { return Lines; }
  bool Play(const TSoundRequest& sound) override;
  std::string PlaybackFault() const override;
  void MixerChanged() override { Reschedule(false, true); }

  bool RunIdle() override;
  double ElapsedSeconds() const override;
  bool SetTestComponent(std::string_view text, std::string& error) override;

  // The inputs before noise and rounding, for checking the exact response.
  void RenderClean(std::int64_t first, double* left, double* right, std::size_t count) {
    Signal.RenderClean(first, left, right, count);
  }

 private:
  void LevelChanged() override { Reschedule(false, true); }
  // The inputs follow the current output and volumes from now on (plus the
  // card's latency for what the output does).
  void Reschedule(bool restart, bool throughOutput);

  TSimOptions Options;
  TTestPart Component;
  TCardClock Clock;
  TInputSignal Signal;
  TCardMixer Lines;
  TSourceCapture Stream;
  std::shared_ptr<const TImageSpectrum> Playing;
  std::shared_ptr<const TResponseTable> Response;
  std::string Refused;  // why the last sound asked for was not played
};
