#pragma once
// The program's command line, read into plain values before anything starts:
//
//   brindavel [--device NAME] [--mixer NAME|none] [--simulate TEXT] [--sim-option KEY=VALUE]...
//             [--replay FILE.wav] [--console] [--fast] [--buffers N]
//             [--mode r|c|l] [--model parallel|series|auto] [--reference OHMS]
//             [--frequency HZ|auto|default] [--average N|auto|off] [--log FILE.csv]
//             [--data-folder] [--list-devices] [--sweep FROM:TO[:POINTS]] [--output FILE.csv]
//             [--help] [--version]
//
// Only the shape of the line is judged here: which options go together and
// what --buffers holds. Whether a component text, a sim option, a device name
// or a recording is good is for the card that takes it to say.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
  int Frequency = 0;                    // Hz for every mode; 0: each mode's own
  bool AutoFrequency = false;           // the frequency that suits the part
  double Reference = 10000;             // ohm, the resistor between drive and terminals
  int Average = 1;                      // readings in the mean; 1: none, 0: auto
  std::optional<TSweepRange> Sweep;     // sweep once the meter measures
  std::optional<std::string> Output;    // the sweep's CSV; its plots go beside it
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

// The arguments after the program's name.
// simOptionsHelp lists the simulated card's --sim-option values; --help shows
// it, and --sim-option help shows only it.
TParsedCommandLine ParseCommandLine(std::span<const std::string> arguments,
                                    const std::string& simOptionsHelp = {});
TParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                    const std::string& simOptionsHelp = {});

// A count given with --buffers or typed after wait: a whole number without
// sign, spaces or exponent, read the same in every locale. Nothing when the
// text is not one or does not fit.
std::optional<std::int64_t> ReadCount(std::string_view text);
