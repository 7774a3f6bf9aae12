#pragma once
// The one record of the measurement. Every routine of the engine takes the record
// it works on by reference; the program has exactly one, `MeterState`, with
// static storage. Tests make their own (it is about 4 MB: keep it off the stack).

#include <array>
#include <complex>
#include <cstdint>
#include <string>

#include "engine/Averager.h"
#include "engine/CalibrationSet.h"
#include "engine/Estimator.h"
#include "engine/FrequencyChoice.h"
#include "engine/Reading.h"

inline constexpr int SampleCapacity = 176401;   // four seconds at 44100 frames/s
inline constexpr int SpectrumCapacity = 65537;  // room for the largest transform
inline constexpr int LargestTransform = 65536;

// The resistor between the drive and the terminals unless the user fits another.
inline constexpr double DefaultReferenceResistance = 10000.0;
// How far the resistor may be from its value, relative, unless the user says:
// what a 0.1 % resistor, the one to fit, promises.
inline constexpr double DefaultReferenceTolerance = 0.001;

struct TMeterState {
  bool AutoLevelActive{};
  bool ResultShown{};
  bool Calibrated{};
  bool DiagnosticsOpen{};
  bool FixedLevelMode{};
  bool SoundcardOk{};
  bool LevelLow{};
  bool LevelOverflow{};
  std::uint8_t CalPhase{};       // 0..7
  std::uint8_t AutoLevelStep{};  // 0..13
  std::uint8_t ProgressCount{};  // counts modulo 256
  std::uint8_t DisplayCount{};   // 0..15
  char Mode{};                   // 'R', 'C' or 'L'
  std::uint16_t LowFrequency{};
  std::uint16_t HighFrequency{};
  std::uint16_t LevelVolume{};  // may exceed 100
  std::int32_t SkipBuffers{};
  std::int32_t CycleCount{};  // -1..11
  std::int32_t SampleRate{};
  std::int32_t BufferBytes{};
  std::int32_t PeakRight{};  // 0..32768
  std::int32_t PeakLeft{};
  double BinWidth{};
  // The test leads: the open terminals as a resistance and a capacitance in
  // parallel, the shorted ones as a resistance and an inductance in series.
  double OpenRp{};
  double ShortRs{};
  double StrayCapacitance{};
  double StrayInductance{};
  // Their standard errors, as the calibration measured them (TLeadCalibration).
  double OpenConductanceError{};
  double ShortRsError{};
  double StrayCapacitanceError{};
  double StrayInductanceError{};
  // While a step sums: the sum of the squares of its results (C and Rp, Rs,
  // Ls), for the scatter that gives the errors above.
  double StepSquares{};
  double StepSquaresOther{};
  // How many buffers the step that runs has summed: at least ten, and more
  // while its errors are not yet small beside what it corrects.
  std::int32_t StepBuffers{};
  // The channels as the through step found them (TLeadCalibration).
  std::complex<double> ChannelLow{1.0, 0.0};
  std::complex<double> ChannelHigh{1.0, 0.0};
  double ChannelLowHz{};
  double ChannelHighHz{};
  double ChannelError{};
  // The channels at each frequency of a through sweep (TLeadCalibration).
  TChannelTable ChannelTable;
  // The steps' means of what the divider saw, as it saw it: the open
  // terminals' admittance, the short at each frequency, the through ratio;
  // sums while their step runs, means once it has closed.
  // The through step, last, corrects the first three with the channels.
  std::complex<double> OpenAdmittanceSum;
  std::complex<double> ShortLowSum;
  std::complex<double> ShortHighSum;
  std::complex<double> ThroughSum;
  double ProgressScale{};
  // Every calibration kept, one a reference, and whether the reference fitted
  // now has none while others do: readings then ask for one (CalibrateFor).
  TCalibrationSet Calibrations;
  bool CalibrationWanted{};
  // Fixed storage: a reading's reason looks into it.
  TShortText CalibrateFor;
  // Set once at start from the command line; every divider ratio is read
  // against it, so calibration and readings always agree on it.
  double ReferenceResistance{DefaultReferenceResistance};
  // Set once at start from the command line, like the reference.
  TEstimator Estimator{esDefault};
  // The tone was set for another part of the program (a sweep's point), which
  // reads by the fit at every frequency.
  bool ToneForOthers{};
  // Its tolerance, relative: a bound, the user's word for it (--reference).
  double ReferenceTolerance{DefaultReferenceTolerance};
  // The frequency measuring plays: each mode's own, the user's, or auto. The
  // calibration keeps to LowFrequency and HighFrequency whatever it is: the
  // compensation model carries its values to every frequency.
  TFrequencyChoice FrequencyChoice;
  // Measuring has started: the tone plays. Settings given before that wait
  // for the start.
  bool ToneStarted{};
  std::string VersionText;

  // What a handheld meter adds: the model of the primary value ('P', 'S' or
  // 'A'), a frozen display, and a reference value the display compares with.
  char Model{};
  bool Hold{};
  bool RelativeActive{};
  char RelativeMode{};     // the mode the reference was taken in
  double RelativeValue{};  // SI units of that mode
  // The reading of the last evaluated buffer while measuring: the one shown,
  // which is the mean of several while averaging.
  TReading Reading;
  // Averaging: the setting (AverageOff, AverageAuto or a count), the running
  // mean, how many readings auto takes next, and the last buffer's own reading.
  int Average{AverageOff};
  TAverager Averager;
  int AutoWindow{1};
  TReading RawReading;

  std::array<std::int16_t, SampleCapacity> LeftSamples{};
  std::array<std::int16_t, SampleCapacity> RightSamples{};
  std::array<std::int16_t, SampleCapacity> DiffSamples{};
  std::array<double, SpectrumCapacity> LeftRe{};
  std::array<double, SpectrumCapacity> LeftIm{};
  std::array<double, SpectrumCapacity> RightRe{};
  std::array<double, SpectrumCapacity> RightIm{};
  std::array<double, SpectrumCapacity> DiffRe{};
  std::array<double, SpectrumCapacity> DiffIm{};
};

extern TMeterState MeterState;

// The fixed values of the instrument.
inline constexpr char StartMode = 'C';
inline constexpr std::int32_t StartSampleRate = 44100;
// The rates a card may record and play at; the first is the instrument's own.
inline constexpr std::int32_t SampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr std::int32_t StartBufferBytes = 65536;
inline constexpr std::int32_t StartSkipBuffers = 5;
inline constexpr std::int32_t CycleIdle = -1;
inline constexpr std::int32_t CycleClosing = 10;
inline constexpr std::int32_t CycleMeasuring = 11;
inline constexpr char StartModel = ParallelModel;

// The rate the meter records at from now on, set once from the command line
// before the window is made: one of SampleRates, else false and nothing moves.
// The test band's top follows it.
bool SelectSampleRate(std::int32_t rate);
std::int32_t SelectedSampleRate();

// About 0.37 s of stereo frames at `rate`, a power of two for the transform:
// the instrument's buffer at 44100 and 48000, twice and four times it above.
std::int32_t BufferBytesAt(std::int32_t rate);

// What window creation gives: the fixed values, no calibration, mode C, no
// result shown yet. `SoundcardOk` and the working arrays are left as they are.
void ApplyCreationValues(TMeterState& state);

// What a good first activation adds: measuring, after five buffers passed over.
void ApplyMeasuringValues(TMeterState& state);

// Both: the start values of a meter that measures, with no calibration loaded.
void ApplyStartValues(TMeterState& state);

// The frequency a mode is measured at under the state's choice.
int MeasuringFrequency(const TMeterState& state, char mode);

// Stereo frames in one buffer, bounded by what the working arrays hold.
int FrameCount(const TMeterState& state);
