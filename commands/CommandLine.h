#pragma once
// The program's command line, read into plain values before anything starts.
// Its options stand in one table (CommandLineOptions) that both the reading
// and --help are made from; a new option is one more row there.
//
// Only the shape of the line is judged here: which options go together and
// what --buffers holds. Whether a component text, a sim option, a device name
// or a recording is good is for the card that takes it to say.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Estimator.h"
#include "sweep/DriverMethod.h"
#include "sweep/ModelFit.h"
#include "sweep/Multitone.h"
#include "sweep/Sweep.h"

struct TCommandLine {
  std::optional<std::string> Device;    // an ALSA PCM name; the default device without
  std::optional<std::string> Mixer;     // an ALSA control name or "none"; the device's card without
  bool ListDevices = false;             // list the ALSA devices instead of measuring
  std::optional<char> Mode;             // 'R', 'C' or 'L' to measure from the start
  std::optional<std::string> Log;       // the CSV file every buffer leaves a row in
  bool DataFolder = false;              // run in the user's data folder, not where started
  std::optional<std::string> Simulate;  // the component between the simulated terminals
  std::vector<std::string> SimOptions;  // in the order given
  std::optional<std::string> Replay;    // a recording to take the line input from
  bool Console = false;
  bool Fast = false;                    // virtual time
  std::optional<std::int64_t> Buffers;  // close after this many delivered buffers
  char Model = 'P';                     // the equivalent circuit: 'P', 'S' or 'A'
  std::int32_t Rate = 44100;            // frames per second the card records and plays
  int Frequency = 0;                    // Hz for every mode; 0: each mode's own
  bool AutoFrequency = false;           // the frequency that suits the part
  double Reference = 10000;             // ohm, the resistor between drive and terminals
  TEstimator Estimator = esDefault;     // how a buffer's tone is read
  double ReferenceTolerance = 0.001;    // relative: how far it may be from its value
  int Average = 1;                      // readings in the mean; 1: none, 0: auto
  std::optional<TSweepRange> Sweep;     // sweep once the meter measures
  TSweepMethod SweepMethod{TSweepMethod::smMultitone};  // how each sweep measures its points
  std::optional<std::string> Output;                    // the sweep's CSV; its plots go beside it
  std::optional<TFitChoice> Fit;                        // the model each sweep is fitted to
  std::string Name;                                     // of the part swept, for the plot's title
  // A loudspeaker's second sweep, as given: kg, m^3, m^2, m, the free-air CSV.
  std::optional<double> AddedMass, BoxVolume, ConeArea, ConeDiameter;
  std::optional<std::string> FreeAir;
  std::optional<TDriverMethod> Driver;  // from them, when they are given
  std::optional<double> Zoom;           // the window's scale; none: chosen for the screen
};

enum class TCommandLineAction {
  claRun,
  claHelp,     // Text is the usage, for standard output
  claVersion,  // Text is the version line, for standard output
  claError,    // Text is one line for standard error, without the program's name
};

struct TParsedCommandLine {
  TCommandLineAction Action = TCommandLineAction::claRun;
  TCommandLine Options;
  std::string Text;
};

// One option: how --help shows it and what it does to the options. Keywords
// in a value are taken in any case (--model SERIES); names, files and
// numbers as written. A refusal echoes the value escaped and cut.
struct TOptionInfo {
  std::string_view Name;        // "--device"
  std::string_view Value = {};  // what --help shows for the value; empty for a flag
  std::string_view Meaning;     // the --help text
  bool TCommandLine::*Flag = nullptr;
  // What the value does to the options; the one-line refusal when it is wrong.
  std::optional<std::string> (*Take)(TCommandLine& options, const std::string& value) = nullptr;
  bool Repeatable = false;
  // Kept as written and judged together with the others (which card, which
  // device) before any value is read.
  bool AsWritten = false;
};

// Every option in the order --help lists them.
std::span<const TOptionInfo> CommandLineOptions();

// The arguments after the program's name.
// simOptionsHelp lists the simulated card's --sim-option values; --help shows
// it, and --sim-option help shows only it.
TParsedCommandLine ParseCommandLine(std::span<const std::string> arguments,
                                    const std::string& simOptionsHelp = {});
TParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                    const std::string& simOptionsHelp = {});
