/*
 * Plays sounds through a computed circuit: a wave image is split into harmonics, the circuit's
 * answer to them becomes a table, and the input signal takes it over at a set frame. Playing keeps
 * the harmonics and Response the table made from them for the current component, so a new
 * component needs only a new table. Changes of sound, volume or component all end in Reschedule.
 */
#include "platform/sound/simulated/SimulatedCard.h"

#include <cmath>
#include <thread>

#include "platform/sound/simulated/WaveImage.h"

std::unique_ptr<TSimulatedCard> MakeSimulatedCard(std::string_view component,
                                                  const std::vector<std::string>& simOptions,
                                                  bool virtualTime, std::string& error,
                                                  std::optional<double> reference) {
  std::string reason;
  auto part = TTestPart::Parse(component, reason);
  if (!part) {
    error = "--simulate: " + reason;
    return nullptr;
  }
  TSimOptions options;
  // The error already carries its own --sim-option prefix.
  if (!ParseSimOptions(simOptions, options, error, reference)) return nullptr;
  return std::make_unique<TSimulatedCard>(options, std::move(*part), virtualTime);
}

// Stream is built from Signal and Clock, so both must stay declared before it in the class.
TSimulatedCard::TSimulatedCard(const TSimOptions& options, TTestPart component, bool virtualTime)
    : TSoundCard("Simulated sound card", 0x0100),
      Options(options),
      Component(std::move(component)),
      Clock(virtualTime),
      Signal(options),
      Lines(MixerLines(options)),
      Stream(Signal, Clock) {
  Stream.Own().FailsAt = options.CaptureFailsAt;
}

void TSimulatedCard::Reschedule(bool restart, bool throughOutput) {
  const double left = Level().Left / 65535.0;
  // The left output alone drives both inputs: level and wave output at half each give about 0.25.
  const double output =
      left * Lines.Gain(TLineKind::lkWaveOut, 0) * Lines.Gain(TLineKind::lkSpeakers, 0);
  const double lineLeft = Lines.Gain(TLineKind::lkLineIn, 0);
  const double lineRight = Lines.Gain(TLineKind::lkLineIn, 1);
  // Milliseconds become input frames: 30 ms at 44100 Hz is 1323.
  const auto latency =
      throughOutput ? static_cast<std::int64_t>(std::llround(Options.LatencyMs * InputRate / 1000))
                    : 0;
  Signal.Change(Clock.Now() + latency, Response, restart, output * lineLeft, output * lineRight);
}

bool TSimulatedCard::Play(const TSoundRequest& sound) {
  Refused.clear();
  if (!Options.Card) {
    Refused = "the simulated card has no output";
    return false;
  }
  if (sound.Image != nullptr && !sound.InMemory) {
    Refused = "only sounds in memory can be played";
    return false;
  }
  // From here the old sound is gone, even if the new one cannot be decoded; the refusals above
  // leave it in place. A null image just stops it.
  Playing.reset();
  Response.reset();
  bool played = true;
  if (sound.Image != nullptr) {
    std::string error;
    const auto samples = DecodeWaveImage(sound.Image, SIZE_MAX, error);
    if (samples) {
      Playing = AnalyseImage(*samples, sound.Loop);
      Response = RespondTo(*Playing, Options, Component);
    } else {
      Refused = "cannot play the sound: " + error;
      played = false;
    }
  }
  Reschedule(true, true);
  if (played && Response && sound.Wait && !sound.Loop && !Clock.IsVirtual()) {
    // Played synchronously, the call lasts as long as the sound.
    const double seconds =
        static_cast<double>(Playing->PeriodFrames) / Playing->Rate + Options.LatencyMs / 1000;
    // A single sound's period includes its silent tail, so one second at 44100 Hz waits 1.25 s
    // plus the latency.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  return played;
}

// A refused sound is reported ahead of the timed failure, and until the next Play.
std::string TSimulatedCard::PlaybackFault() const {
  if (!Refused.empty()) return Refused;
  if (Playing && Clock.Seconds() >= Options.PlaybackFailsAt)
    return "the simulated card stopped playing";
  return {};
}

bool TSimulatedCard::RunIdle() { return Clock.IsVirtual() && Stream.Own().DeliverNext(); }

double TSimulatedCard::ElapsedSeconds() const { return Clock.Seconds(); }

bool TSimulatedCard::SetTestComponent(std::string_view text, std::string& error) {
  // Parsed into a local first, so a bad text leaves the old component in place.
  auto component = TTestPart::Parse(text, error);
  if (!component) return false;
  Component = std::move(*component);
  if (Playing) Response = RespondTo(*Playing, Options, Component);
  // No latency here: the part sits at the terminals, behind the output's delay.
  Reschedule(false, false);
  return true;
}
