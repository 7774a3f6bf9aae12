#pragma once
// Which frequency the meter measures at: each mode's own (980 Hz for R and C,
// 11025 Hz for L), one the user fixed for every mode, or the one that suits
// the part in the terminals, chosen as an autoranging meter chooses its range.
//
// The auto choice reads the part's impedance at the frequency it was measured
// at, scales its reactance to every candidate (as a capacitor's falls with
// frequency and a coil's rises) and prefers the one that brings |Z| nearest the
// reference resistor on a log scale: there the divider splits the drive evenly
// and both inputs carry the most signal. It keeps the frequency it has until
// another is better by a clear factor in two readings in a row, so that noise
// or a part at the edge between two candidates does not make it hunt.

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct TFrequencyChoice {
  enum TKind : std::uint8_t {
    fcDefault,  // each mode's own frequency
    fcFixed,    // Hertz for every mode
    fcAuto,     // Hertz, chosen for the part
  };
  TKind Kind = fcDefault;
  int Hertz = 0;      // fcFixed: the user's frequency; fcAuto: the one in use
  int Candidate = 0;  // fcAuto: the frequency the last reading preferred
  int Votes = 0;      // fcAuto: readings in a row that preferred Candidate
  bool operator==(const TFrequencyChoice&) const = default;
};

// Each mode's own frequency: R and C are measured at the low one, L at the high one.
inline constexpr std::uint16_t StartLowFrequency = 980;
inline constexpr std::uint16_t StartHighFrequency = 11025;

// Where auto starts: the frequency the capacitance mode starts at, where all
// but the ends of every range already read well.
inline constexpr int AutoStartFrequency = 980;

// A better frequency must bring |Z| / Rref this much nearer 1 before auto
// leaves the one it has, and do so in this many readings in a row.
inline constexpr double AutoSwitchFactor = 3.0;
inline constexpr int AutoSwitchVotes = 2;

// The frequencies auto chooses among, ascending: steps of about 2.2 apart,
// none within three bins of the mains' 50 or 60 Hz, and the standard ones.
std::span<const int> AutoFrequencies();

// |Z| at `hertz` of a part whose impedance at `measuredHertz` is `z`, as the
// mode reads it: its reactance falls with frequency as a capacitor's ('C'),
// rises as a coil's ('L'), or, measuring resistance, as its own sign says.
double ScaledImpedance(char mode, std::complex<double> z, double measuredHertz, double hertz);

// 100 Hz, 120 Hz, 1 kHz and 10 kHz: the frequencies parts are specified at.
bool IsStandardFrequency(int hertz);

// The candidate at which |Z| / reference is nearest 1 on a log scale (the
// lower one on a tie), or the standard one nearest, when that is within a
// factor of 2 of it.
int PreferredFrequency(char mode, std::complex<double> z, double measuredHertz, double reference);

// One reading at `measuredHertz` in auto: the frequency to change to, or
// nothing while the one in use is good enough. Counts the votes in `choice`.
// Only a reading at the frequency auto chose counts: any other tone was set
// by someone else (a sweep), who moves it on.
std::optional<int> AutoFrequencyStep(TFrequencyChoice& choice, char mode, std::complex<double> z,
                                     double measuredHertz, double reference);

// A test frequency as the user writes it, with the prefixes of every other
// value ("1k", "2.5k"): a whole number of hertz within the card's band.
std::optional<int> ReadTestFrequency(std::string_view text);

// A choice as the user writes it: a test frequency, "auto" or "default".
// Nothing for anything else.
std::optional<TFrequencyChoice> ReadFrequencyChoice(std::string_view text);

// What the user may write instead, after "needs ": a whole number of hertz
// from 20 Hz to 20 kHz, ..., or auto, or default.
std::string FrequencyChoiceRefusal(std::string_view text);

// "980 Hz", "auto (2205 Hz now)" or "default (980 Hz for R and C, 11025 Hz for L)".
std::string FrequencyChoiceText(const TFrequencyChoice& choice);
