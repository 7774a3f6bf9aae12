#pragma once
// The simulated card's settings: the flaws of a real card and test leads, and
// which pieces of the card exist. Every value can be set with
// --sim-option key=value; the words below take pieces away or set presets.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/CardMixer.h"

struct TSimOptions {
  // What a calibration must take out. Defaults are those of an ordinary card
  // and a pair of short test leads.
  double OutputPeak = 1.0;             // volts at the output at full scale
  double OutputImpedance = 100;        // ohm
  double ReferenceResistance = 10000;  // ohm, the resistor between drive and terminals
  double InputResistance = 20e3;       // ohm per line input; may be without limit
  double InputCapacitance = 100e-12;   // farad per line input
  double LeadResistance = 0.05;        // ohm, in series with the component
  double LeadInductance = 0.5e-6;      // henry, in series with the component
  double StrayCapacitance = 20e-12;    // farad, across the terminals
  double InputFullScale = 1.0;         // volts at a sample value of 32767
  double GainMismatch = 0.001;         // relative gain error of the left input
  double Skew = 0;                     // seconds by which the left input lags the right
  // Hz: the left input's coupling capacitor, a first-order high-pass the
  // right input does not have; 0 for none. Its gain and phase follow no delay.
  double LeftCorner = 0;
  double NoiseDbfs = -95;  // RMS per input channel; -infinity for none
  // Mains hum on both inputs alike, as a ground loop brings it: the line's RMS
  // and its frequency; its third harmonic comes with it, 6 dB under it.
  double HumDbfs = -std::numeric_limits<double>::infinity();
  double HumFrequency = 50;  // Hz
  double LatencyMs = 30;     // from an output change to the inputs
  std::uint64_t Seed = 1;

  // Card failures, in seconds of the card's clock: from then on the output
  // stops playing, or the wave input refuses every buffer. Never by default.
  double PlaybackFailsAt = std::numeric_limits<double>::infinity();
  double CaptureFailsAt = std::numeric_limits<double>::infinity();

  // The pieces of the card.
  bool Card = true;      // any device at all
  bool Capture = true;   // a wave input device
  bool Speakers = true;  // mixer lines, each with mute and volume
  bool LineIn = true;
  bool StereoLineIn = true;
  bool Microphone = true;
  bool WaveOutLine = true;
};

// Every flaw at zero: no noise, no latency, no strays, inputs without load.
TSimOptions IdealSimOptions();

// Reads --sim-option values in order over the defaults ("ideal" first,
// wherever it stands, then the reference resistance when one is given, so an
// option of the user's still sets its own). False with a one-line error
// naming the bad option.
bool ParseSimOptions(const std::vector<std::string>& options, TSimOptions& result,
                     std::string& error, std::optional<double> reference = std::nullopt);

// The lines of the card's mixer that the pieces above leave it.
TCardMixerLines MixerLines(const TSimOptions& options);

// The option names in one line, for the error about an unknown one.
std::string SimOptionNames();

// One line per option with its meaning and default, for --help and
// --sim-option help.
std::string SimOptionsHelpText();
