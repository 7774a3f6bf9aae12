/*
 * Turns the program's arguments into a filled TCommandLine, or into a help text, a version text or
 * a one-line error. ParseCommandLine registers the rows of the Options table with CLI11, which
 * sets flags directly and leaves other values as raw strings; TakeValues then passes those strings
 * to each row's Take function, which converts them into the shared TCommandLine or refuses. The
 * order is fixed: values kept as written, then Conflict, then the other values in table order,
 * then TakeDriverMethod, because later steps read what earlier ones stored.
 */
#include "commands/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <span>

#include "commands/ConsoleCommands.h"
#include "engine/Averaging.h"
#include "engine/FrequencyChoice.h"
#include "engine/MeterState.h"
#include "engine/ReadingCommands.h"
#include "engine/Version.h"
#include "platform/ui/EscapedText.h"
#include "platform/ui/Words.h"
#include "sweep/SweepControl.h"
#include "units/Quantity.h"

namespace {

std::string UsageFooter(const std::string& simOptionsHelp) {
  // The simulator's help gets a line break after it only when there is some, so an empty text
  // leaves no blank line at the top.
  return simOptionsHelp + (simOptionsHelp.empty() ? "" : "\n") +
         "Without --simulate or --replay the meter runs on the sound card: ALSA's default\n"
         "device, or the one --device names. Commands are read from standard input, one a\n"
         "line, in the window as in the console:\n" +
         ConsoleCommandsText() + "The help book BRINDAVEL.html tells the rest.";
}

// CLI11 words some errors over two lines or ends them with a hint of its own.
std::string OneLine(std::string text) {
  // Line breaks become spaces and trailing spaces go, so "a\nb\n" ends as "a b".
  std::ranges::replace(text, '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TParsedCommandLine Error(std::string text) {
  // Starts from a fresh result, so options already taken are dropped when a later one is refused.
  TParsedCommandLine result;
  result.Action = TCommandLineAction::claError;
  result.Text = OneLine(std::move(text));
  return result;
}

// What only makes sense together, once CLI11 has taken the line apart.
std::optional<std::string> Conflict(const TCommandLine& o) {
  // The first test that matches gives the message, so the order here is the order of importance:
  // "--simulate 1k --replay a.wav --device hw:1" is told about --simulate and --replay, not about
  // --device. The fields read here come from the as-written pass or are flags, so they are final
  // by the time this runs.
  if (o.Simulate && o.Replay) return "--simulate and --replay cannot be used together";
  if (o.Device && (o.Simulate || o.Replay))
    return "--device names a real sound card; it cannot be used with --simulate or --replay";
  if (o.Mixer && (o.Simulate || o.Replay))
    return "--mixer names a real sound card's mixer; it cannot be used with --simulate or --replay";
  if (o.Mixer && o.Mixer->empty())
    return "--mixer needs a control device name, e.g. --mixer hw:1, or none";
  if (!o.SimOptions.empty() && !o.Simulate) return "--sim-option needs --simulate";
  if (o.Fast && !o.Simulate && !o.Replay)
    return "--fast needs --simulate or --replay (a real sound card keeps its own time)";
  // An option given with an empty value still counts as given in the tests above; only here is the
  // empty text itself refused.
  if (o.Simulate && o.Simulate->empty())
    return "--simulate needs a component, e.g. --simulate 100nF";
  if (o.Replay && o.Replay->empty()) return "--replay needs a file name";
  if (o.Device && o.Device->empty()) return "--device needs a device name, e.g. --device hw:1";
  return std::nullopt;
}

// A resistance as people write it on a part, read the same in every locale:
// 100, 4.7k, 4k7, 1M, 1e3. Zero, negative and non-finite values are no
// resistor anyone can fit.
std::optional<double> ReadResistance(std::string_view text) {
  const std::optional<double> value = ParseQuantity(text);
  if (!value || !std::isfinite(*value) || !(*value > 0.0)) return std::nullopt;
  return value;
}

// A value as a refusal echoes it: escaped and cut.
std::string Not(std::string_view value) { return ", not \"" + EchoedText(value) + "\""; }

using TRefusal = std::optional<std::string>;

// The Take functions share one contract: store the converted value and return an empty TRefusal,
// or return the text of the refusal. ParseCommandLine discards the whole TCommandLine on a
// refusal, so it does not matter what a refused option left in its field. This one stores an empty
// name too, since Conflict refuses it afterwards.
TRefusal TakeDevice(TCommandLine& o, const std::string& value) {
  o.Device = value;
  return {};
}

TRefusal TakeMixer(TCommandLine& o, const std::string& value) {
  // Whatever IsWord accepts as none is stored as that exact word, so later code can compare it
  // plainly; any other name keeps its spelling.
  o.Mixer = IsWord(value, "none") ? std::string("none") : value;
  return {};
}

TRefusal TakeSimulate(TCommandLine& o, const std::string& value) {
  o.Simulate = value;
  return {};
}

TRefusal TakeSimOption(TCommandLine& o, const std::string& value) {
  // Called once for each time the option is given, so the list keeps the order of the command
  // line.
  o.SimOptions.push_back(value);
  return {};
}

TRefusal TakeReplay(TCommandLine& o, const std::string& value) {
  o.Replay = value;
  return {};
}

TRefusal TakeMode(TCommandLine& o, const std::string& value) {
  const std::string mode = Lower(value);
  if (mode != "r" && mode != "c" && mode != "l") return "--mode needs r, c or l" + Not(value);
  // Only r, c or l get this far, and they are stored as the capitals R, C or L.
  o.Mode = static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
  return {};
}

TRefusal TakeLog(TCommandLine& o, const std::string& value) {
  // The log name is taken in the second pass, after Conflict, so its empty value has to be refused
  // here.
  if (value.empty()) return "--log needs a file name, e.g. --log run.csv";
  o.Log = value;
  return {};
}

TRefusal TakeBuffers(TCommandLine& o, const std::string& value) {
  const std::optional<std::int64_t> count = ReadCount(value);
  if (!count || *count == 0) return "--buffers needs a whole number of at least 1" + Not(value);
  o.Buffers = count;
  return {};
}

TRefusal TakeModel(TCommandLine& o, const std::string& value) {
  const std::optional<char> named = ModelNamed(Lower(value));
  if (!named) return "--model needs parallel, series or auto" + Not(value);
  o.Model = *named;
  return {};
}

// "10k" or "10k:0.1%": the resistor and, after a colon, how far it may be off.
TRefusal TakeReference(TCommandLine& o, const std::string& value) {
  const std::string_view text = value;
  const std::size_t colon = text.find(':');
  // Without a colon, find returns npos and substr then yields the whole text, so "10k" takes the
  // same path as "10k:0.1%" and keeps the default tolerance.
  const std::optional<double> ohms = ReadResistance(text.substr(0, colon));
  if (!ohms) return "--reference needs a resistance in ohms greater than 0" + Not(value);
  double tolerance = DefaultReferenceTolerance;
  if (colon != std::string_view::npos) {
    std::string_view percent = text.substr(colon + 1);
    const bool marked = percent.ends_with('%');
    if (marked) percent.remove_suffix(1);
    const std::optional<double> number = ParseQuantity(percent);
    // The percent sign is required, so "10k:0.1" is refused rather than guessed to be a fraction
    // or a percentage.
    if (!marked || !number || !std::isfinite(*number) || *number < 0.0 || *number >= 100.0)
      return "--reference needs the tolerance in percent from 0 to below 100 after the colon, "
             "e.g. 10k:0.1%" +
             Not(value);
    // Stored as a fraction: 0.1 % becomes 0.1 / 100 = 0.001.
    tolerance = *number / 100.0;
  }
  o.Reference = *ohms;
  o.ReferenceTolerance = tolerance;
  return {};
}

TRefusal TakeEstimator(TCommandLine& o, const std::string& value) {
  const std::string named = Lower(value);
  if (named == "fit") {
    o.Estimator = esFit;
  } else if (named == "transform") {
    o.Estimator = esTransform;
  } else {
    return "--estimator needs fit or transform" + Not(value);
  }
  return {};
}

TRefusal TakeZoom(TCommandLine& o, const std::string& value) {
  const std::string asked = Lower(value);
  if (asked == "auto") {
    // An empty Zoom is how auto is stored, so it also undoes nothing but a fixed factor.
    o.Zoom.reset();
    return {};
  }
  const struct {
    const char* Text;
    double Zoom;
  } zooms[] = {{"1", 1.0}, {"1.5", 1.5}, {"2", 2.0}, {"3", 3.0}};
  // Compared as text, so only these spellings pass: "1.5" is taken, "1.50" and "2.0" are refused.
  for (const auto& z : zooms)
    if (asked == z.Text) {
      o.Zoom = z.Zoom;
      return {};
    }
  return "--zoom needs 1, 1.5, 2, 3 or auto" + Not(value);
}

// The rate goes to the meter as it is read: the options after it in the
// table (the test frequency, the sweep) are checked against its band.
TRefusal TakeRate(TCommandLine& o, const std::string& value) {
  const std::optional<double> rate = ParseQuantity(value);
  // The order of the tests matters. NaN differs from its own floor, and infinity equals its floor
  // but fails the 1e6 limit, so both are refused before the conversion to an integer.
  // SelectSampleRate comes last because it does not just check the rate but also puts it into
  // effect.
  if (!rate || *rate != std::floor(*rate) || !(*rate <= 1e6) ||
      !SelectSampleRate(static_cast<std::int32_t>(*rate))) {
    std::string named;
    // Joins the rates as a sentence would: nothing before the first, " or " before the last, a
    // comma before the others. Rates of 1, 2 and 3 would read "1, 2 or 3".
    for (const std::int32_t each : SampleRates)
      named += (named.empty()                                     ? ""
                : each == SampleRates[std::size(SampleRates) - 1] ? " or "
                                                                  : ", ") +
               std::to_string(each);
    return "--rate needs " + named + " frames per second" + Not(value);
  }
  o.Rate = static_cast<std::int32_t>(*rate);
  return {};
}

TRefusal TakeFrequency(TCommandLine& o, const std::string& value) {
  const std::string asked = Lower(value);
  const std::optional<TFrequencyChoice> choice = ReadFrequencyChoice(asked);
  if (!choice) return "--frequency needs " + FrequencyChoiceRefusal(asked) + Not(value);
  // Two fields hold three kinds of choice: "1k" gives 1000 and false, "auto" gives 0 and true, and
  // the default choice gives 0 and false. A Frequency of 0 therefore means that no fixed frequency
  // was asked for, and AutoFrequency must be read along with it.
  o.Frequency = choice->Kind == TFrequencyChoice::fcFixed ? choice->Hertz : 0;
  o.AutoFrequency = choice->Kind == TFrequencyChoice::fcAuto;
  return {};
}

TRefusal TakeAverage(TCommandLine& o, const std::string& value) {
  const std::optional<int> setting = AverageNamed(Lower(value));
  if (!setting)
    return "--average needs a count of readings from 1 to " + std::to_string(LargestAverage) +
           ", auto or off" + Not(value);
  o.Average = *setting;
  return {};
}

TRefusal TakeSweep(TCommandLine& o, const std::string& value) {
  // Replay is known here wherever --replay stands on the command line, because it is taken in the
  // earlier as-written pass.
  if (o.Replay) return "--sweep needs a card that plays the tone; a recording cannot follow it";
  std::string error;
  o.Sweep = ParseSweepRange(value, error);
  if (!o.Sweep) return "--sweep: " + error + Not(value);
  return {};
}

TRefusal TakeSweepMethod(TCommandLine& o, const std::string& value) {
  std::string error;
  // ParseSweepMethod writes the setting itself and its error is the full message, so no option
  // name is put in front as the other functions do.
  if (!ParseSweepMethod(Lower(value), o.SweepMethod, error)) return error + Not(value);
  return {};
}

TRefusal TakeOutput(TCommandLine& o, const std::string& value) {
  std::string error;
  // Called only for its verdict: the file names it works out are not kept, just the name as given.
  if (!SweepFilesFor(value, error)) return "--output: " + error;
  o.Output = value;
  return {};
}

TRefusal TakeFit(TCommandLine& o, const std::string& value) {
  std::string error;
  o.Fit = ParseFitChoice(value, error);
  if (!o.Fit) {
    std::string names = "auto";
    // Built from AllCircuitModels, so this message follows a change of the models by itself. The
    // list in the --fit row of Options is written by hand and has to be changed with it.
    for (TCircuitModel model : AllCircuitModels)
      names += ", " + std::string(CircuitModelName(model));
    return "--fit needs one of " + names + Not(value);
  }
  return {};
}

// A name for a title: one line a person reads, short enough for the plot.
TRefusal TakeName(TCommandLine& o, const std::string& value) {
  constexpr std::size_t Longest = 60;
  if (value.empty() || value.size() > Longest)
    return "--name needs a text of 1 to " + std::to_string(Longest) + " characters" + Not(value);
  for (char ch : value)
    if (std::iscntrl(static_cast<unsigned char>(ch)))
      return "--name needs a text without control characters" + Not(value);
  o.Name = value;
  return {};
}

// "10g", "132cm2": a positive number and one of `units` (the longest that
// ends the text: "cm2", not "m2"), or the first unit when none is written.
struct TUnit {
  std::string_view Name;
  // The factor to the SI unit: kilograms, square metres, metres or cubic metres.
  double Scale;
};

std::optional<double> ReadMeasure(std::string_view text, std::span<const TUnit> units) {
  const TUnit* written = nullptr;
  for (const TUnit& unit : units)
    if (text.size() > unit.Name.size() && text.ends_with(unit.Name) &&
        (!written || unit.Name.size() > written->Name.size()))
      written = &unit;
  // The unit goes before ParseQuantity sees the text, since that reads letters such as k as
  // multipliers.
  if (written) text.remove_suffix(written->Name.size());
  const double scale = written ? written->Scale : units.front().Scale;
  bool outOfRange = false;
  const std::optional<double> value = ParseQuantity(text, &outOfRange);
  // A number that ParseQuantity flags as out of range is refused like zero, a negative one or text
  // that is no number, so callers get a positive finite number times its scale or nothing.
  if (!value || outOfRange || !std::isfinite(*value) || !(*value > 0.0)) return std::nullopt;
  return *value * scale;
}

// The first entry of each table is the unit of a bare number, so its place matters: "10" means 10
// g, which is 10 * 0.001 = 0.01 kg. The others may stand in any order.
constexpr TUnit MassUnits[] = {{"g", 1e-3}, {"kg", 1.0}, {"mg", 1e-6}};
constexpr TUnit AreaUnits[] = {{"cm2", 1e-4}, {"mm2", 1e-6}, {"m2", 1.0}};
constexpr TUnit LengthUnits[] = {{"cm", 1e-2}, {"mm", 1e-3}, {"m", 1.0}};
// Both spellings are listed because units are matched with their case. A bare "20" is 20 litres,
// or 0.02 cubic metres.
constexpr TUnit VolumeUnits[] = {{"l", 1e-3}, {"L", 1e-3}};

TRefusal TakeAddedMass(TCommandLine& o, const std::string& value) {
  // The empty result goes into the field as well, and the next line uses it as the sign of a
  // refusal.
  o.AddedMass = ReadMeasure(value, MassUnits);
  if (!o.AddedMass) return "--added-mass needs a mass above zero, e.g. 10g" + Not(value);
  return {};
}

TRefusal TakeConeArea(TCommandLine& o, const std::string& value) {
  o.ConeArea = ReadMeasure(value, AreaUnits);
  if (!o.ConeArea) return "--cone-area needs an area above zero, e.g. 132cm2" + Not(value);
  return {};
}

TRefusal TakeConeDiameter(TCommandLine& o, const std::string& value) {
  o.ConeDiameter = ReadMeasure(value, LengthUnits);
  if (!o.ConeDiameter) return "--cone-diameter needs a length above zero, e.g. 13cm" + Not(value);
  return {};
}

TRefusal TakeBoxVolume(TCommandLine& o, const std::string& value) {
  o.BoxVolume = ReadMeasure(value, VolumeUnits);
  if (!o.BoxVolume) return "--box-volume needs litres above zero, e.g. 20" + Not(value);
  return {};
}

TRefusal TakeFreeAir(TCommandLine& o, const std::string& value) {
  if (value.empty()) return std::string("--free-air needs the free-air sweep's CSV file");
  o.FreeAir = value;
  return {};
}

// The loudspeaker's second sweep: its options need one another.
TRefusal TakeDriverMethod(TCommandLine& o) {
  // The mass or the volume selects the method, and the other loudspeaker options only serve it.
  // This runs after both passes because it combines options of both: --free-air is kept as
  // written, the rest are converted in the second pass.
  const bool method = o.AddedMass || o.BoxVolume;
  if (o.AddedMass && o.BoxVolume)
    return std::string("--added-mass and --box-volume are two methods; give one");
  if (o.ConeArea && o.ConeDiameter)
    return std::string("--cone-area and --cone-diameter say the same; give one");
  if (!method && (o.FreeAir || o.ConeArea || o.ConeDiameter))
    return std::string(o.FreeAir    ? "--free-air"
                       : o.ConeArea ? "--cone-area"
                                    : "--cone-diameter") +
           " needs --added-mass or --box-volume";
  // No loudspeaker option was given, so Driver is left unset.
  if (!method) return {};
  TDriverMethod driver;
  driver.Kind = o.AddedMass ? TDriverMethod::dmAddedMass : TDriverMethod::dmKnownVolume;
  // One field for two quantities, told apart by Kind: kilograms for an added mass, cubic metres
  // for a box. "10g" gives 0.01 and a box of "20" gives 0.02.
  driver.Added = o.AddedMass ? *o.AddedMass : *o.BoxVolume;
  // An area of 0 means none was given. It cannot be mistaken for an entered one, since ReadMeasure
  // refuses zero.
  driver.ConeArea = o.ConeArea       ? *o.ConeArea
                    : o.ConeDiameter ? ConeAreaOfDiameter(*o.ConeDiameter)
                                     : 0.0;
  // Without the free-air sweep's file, the run's first sweep is that one.
  driver.FreeAirFile = o.FreeAir.value_or("");
  // The lossy model is carried over only when --fit names it outright; with auto, another model or
  // no --fit, driver.Model keeps its default.
  if (o.Fit && !o.Fit->Auto && o.Fit->Model == TCircuitModel::cmLossyLoudspeaker)
    driver.Model = TCircuitModel::cmLossyLoudspeaker;
  o.Driver = driver;
  return {};
}

// Every option, in the order --help lists them.
constexpr TOptionInfo Options[] = {
    {.Name = "--device",
     .Value = "NAME",
     .Meaning = "the ALSA PCM device to measure with (default: default)",
     .Take = TakeDevice,
     .AsWritten = true},
    {.Name = "--mixer",
     .Value = "NAME|none",
     .Meaning = "the ALSA control device whose mixer is set for measuring and put back at the end "
                "(default: the card of the device), or none to leave every mixer alone",
     .Take = TakeMixer,
     .AsWritten = true},
    {.Name = "--data-folder",
     .Meaning = "run in the user's data folder ($XDG_DATA_HOME/brindavel, made if missing) "
                "instead of the current directory, as the desktop entry does",
     .Flag = &TCommandLine::DataFolder},
    {.Name = "--list-devices",
     .Meaning = "list the ALSA devices that record and play, which have a stereo line input, and "
                "the rates each takes",
     .Flag = &TCommandLine::ListDevices},
    {.Name = "--mode",
     .Value = "r|c|l",
     .Meaning = "measure resistance, capacitance or inductance from the start",
     .Take = TakeMode},
    {.Name = "--log",
     .Value = "FILE.csv",
     .Meaning = "write a row for every buffer to FILE.csv: the time, the value in SI units at full "
                "precision and what the display shows; an existing log is continued",
     .Take = TakeLog},
    {.Name = "--simulate",
     .Value = "TEXT",
     .Meaning = "a simulated sound card with this component between its terminals, "
                "e.g. \"100nF||22k\"",
     .Take = TakeSimulate,
     .AsWritten = true},
    {.Name = "--sim-option",
     .Value = "KEY=VALUE",
     .Meaning = "a flaw of the simulated card, e.g. noise=-80, or ideal; may be repeated",
     .Take = TakeSimOption,
     .Repeatable = true,
     .AsWritten = true},
    {.Name = "--replay",
     .Value = "FILE.wav",
     .Meaning =
         "take the line input from a recording (stereo 16-bit PCM WAV at the rate of --rate, "
         "44100 Hz unless given)",
     .Take = TakeReplay,
     .AsWritten = true},
    {.Name = "--console",
     .Meaning = "print the display as text lines instead of a window",
     .Flag = &TCommandLine::Console},
    {.Name = "--fast",
     .Meaning = "run the simulated or replayed card in virtual time",
     .Flag = &TCommandLine::Fast},
    {.Name = "--buffers",
     .Value = "N",
     .Meaning = "close normally after N recorded buffers",
     .Take = TakeBuffers},
    {.Name = "--model",
     .Value = "parallel|series|auto",
     .Meaning = "the equivalent circuit of the value: parallel (the default), series, or auto "
                "(series below the reference resistance, parallel above)",
     .Take = TakeModel},
    {.Name = "--reference",
     .Value = "OHMS[:TOL%]",
     .Meaning = "the resistor fitted between the drive and the terminals (default 10000) and "
                "its tolerance (default 0.1 %), which every reading's uncertainty includes",
     .Take = TakeReference},
    {.Name = "--rate",
     .Value = "44100|48000|88200|96000|176400|192000",
     .Meaning = "record and play at this many frames per second (default 44100); above 44100 "
                "the test frequencies reach 0.45 times it, 40 kHz at 96000, 86 kHz at 192000",
     .Take = TakeRate},
    {.Name = "--frequency",
     .Value = "HZ|auto|default",
     .Meaning = "test every mode at this frequency, a whole number of hertz from 20 Hz to 20 kHz "
                "such as 120, 1k or 10k, or auto: the one that "
                "suits the part (default 980 Hz for R and C, 11025 Hz for L)",
     .Take = TakeFrequency},
    {.Name = "--estimator",
     .Value = "fit|transform",
     .Meaning = "read each buffer's tone by a least-squares fit with DC and mains hum in the "
                "model, or by the windowed transform (default: the transform at 980 and 11025 "
                "Hz, the fit at every other frequency)",
     .Take = TakeEstimator},
    {.Name = "--average",
     .Value = "N|auto|off",
     .Meaning = "show the mean of the last N readings of the same part (1 to 100), or auto: until "
                "the value is known to 0.1 % or 16 readings; off (the default) shows each "
                "buffer's own reading",
     .Take = TakeAverage},
    {.Name = "--sweep",
     .Value = "FROM:TO[:POINTS]",
     .Meaning = "measure the impedance at POINTS frequencies (default 60) from FROM to TO Hz, "
                "e.g. 20:20000:60, then print what the curve shows",
     .Take = TakeSweep},
    {.Name = "--sweep-method",
     .Value = "stepped|multitone",
     .Meaning = "how a sweep measures its points: multitone, many at once in blocks of a second "
                "(the default), or stepped, one frequency after another",
     .Take = TakeSweepMethod},
    {.Name = "--output",
     .Value = "FILE.csv",
     .Meaning = "write each sweep to this CSV file, its curve beside it as .zma and its plots as "
                ".png and .svg (default: sweep-DATE-TIME.csv)",
     .Take = TakeOutput},
    {.Name = "--fit",
     .Value = "auto|MODEL",
     .Meaning = "fit each sweep's points to an equivalent circuit and print its values with their "
                "uncertainties: auto (the simplest that explains the curve), r, c, l, series-rc, "
                "parallel-rc, series-rl, parallel-rl, series-rlc, parallel-rlc, capacitor, coil, "
                "loudspeaker or lossy-loudspeaker",
     .Take = TakeFit},
    {.Name = "--name",
     .Value = "TEXT",
     .Meaning = "the part's name for the title of each sweep's plot (default: the fitted model)",
     .Take = TakeName,
     .AsWritten = true},
    {.Name = "--free-air",
     .Value = "FILE.csv",
     .Meaning = "a loudspeaker's sweep made in free air, for Mms, Cms, Vas and Bl from each sweep "
                "made with --added-mass or --box-volume",
     .Take = TakeFreeAir,
     .AsWritten = true},
    {.Name = "--added-mass",
     .Value = "MASS",
     .Meaning = "the mass put on the cone for the sweep, e.g. 10g (g, kg or mg)",
     .Take = TakeAddedMass},
    {.Name = "--box-volume",
     .Value = "LITRES",
     .Meaning = "the closed box the driver is on for the sweep, in litres",
     .Take = TakeBoxVolume},
    {.Name = "--cone-area",
     .Value = "AREA",
     .Meaning = "the cone's area Sd for Vas, e.g. 132cm2 (cm2, mm2 or m2)",
     .Take = TakeConeArea},
    {.Name = "--cone-diameter",
     .Value = "LENGTH",
     .Meaning = "the cone's diameter, for its area, e.g. 13cm (cm, mm or m)",
     .Take = TakeConeDiameter},
    {.Name = "--zoom",
     .Value = "1|1.5|2|3|auto",
     .Meaning = "draw the window this many times as large, fonts and all; auto (the default) "
                "chooses from the screen's resolution",
     .Take = TakeZoom},
};

// What the parser found for one option of the table.
struct TGiven {
  // Owned by the CLI::App that made it, so it is valid only as long as that app.
  CLI::Option* Option = nullptr;
  std::string Value;
  std::vector<std::string> Values;  // of an option that may be repeated
};

// The values of the options given, those kept as written or the others, in
// the order of the table; the first refusal.
TRefusal TakeValues(std::span<const TGiven> given, TCommandLine& o, bool asWritten) {
  for (std::size_t i = 0; i < given.size(); ++i) {
    // The index is the only link between the two: given[i] must belong to row i of Options.
    const TOptionInfo& info = Options[i];
    // Flags have no Take function and are skipped, since CLI11 has already set them. An option
    // that was not given is skipped too, so its field keeps the default and an empty Value is
    // never mistaken for an entered one.
    if (!info.Take || info.AsWritten != asWritten || given[i].Option->count() == 0) continue;
    if (!info.Repeatable) {
      if (TRefusal refusal = info.Take(o, given[i].Value)) return refusal;
      continue;
    }
    for (const std::string& value : given[i].Values)
      if (TRefusal refusal = info.Take(o, value)) return refusal;
  }
  return {};
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const TOptionInfo> CommandLineOptions() { return Options; }

TParsedCommandLine ParseCommandLine(std::span<const std::string> arguments,
                                    const std::string& simOptionsHelp) {
  CLI::App app{"Brindavel: a sound-card RLC meter.", "brindavel"};
  app.set_version_flag("--version", std::string("brindavel ") + VersionText);
  app.footer(UsageFooter(simOptionsHelp));

  TCommandLine o;
  // CLI11 keeps references to these strings and vectors and fills them during the parse, so the
  // array has a fixed size and must stay in place until then. The same goes for `o`, whose flags
  // are bound below.
  std::array<TGiven, std::size(Options)> given;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const TOptionInfo& info = Options[i];
    const std::string name(info.Name), meaning(info.Meaning);
    if (info.Flag) {
      // The member pointer picks the bool in `o`, and CLI11 sets it directly without a Take
      // function.
      given[i].Option = app.add_flag(name, o.*info.Flag, meaning);
    } else if (info.Repeatable) {
      // Without allow_extra_args(false) a vector option would go on taking the arguments after its
      // first value. With it, each --sim-option takes one value and has to be repeated for the
      // next.
      given[i].Option = app.add_option(name, given[i].Values, meaning)
                            ->type_name(std::string(info.Value))
                            ->allow_extra_args(false);
    } else {
      // Given twice, the second would silently win; one of them is a mistake,
      // refused below.
      given[i].Option = app.add_option(name, given[i].Value, meaning)
                            ->type_name(std::string(info.Value))
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }

  // CLI11's parse of a vector takes the arguments from the back, so they are handed over in
  // reverse: "--mode c" goes in as "c", "--mode".
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  // CLI11 announces help and version by throwing. Those types derive from ParseError, so their
  // handlers have to come before the general one, or --help would be reported as an error.
  try {
    app.parse(std::move(reversed));
  } catch (const CLI::CallForHelp&) {
    return {TCommandLineAction::claHelp, {}, app.help()};
  } catch (const CLI::CallForAllHelp&) {
    return {TCommandLineAction::claHelp, {}, app.help()};
  } catch (const CLI::CallForVersion& e) {
    return {TCommandLineAction::claVersion, {}, std::string(e.what()) + "\n"};
  } catch (const CLI::ParseError& e) {
    // CLI11 quotes the arguments it did not expect as they were given.
    return Error(EchoedText(OneLine(e.what()), 3 * EchoLimit) + " (see --help)");
  }
  // The parse let repeated options through by taking the last value, but count() still tells how
  // often each was given. Flags may be repeated, as that changes nothing, and repeatable options
  // are meant to be.
  for (std::size_t i = 0; i < given.size(); ++i)
    if (!Options[i].Flag && !Options[i].Repeatable && given[i].Option->count() > 1)
      return Error(std::string(Options[i].Name) + " may be given only once");

  // What names a card is kept as written and judged together first; then
  // each value in the order of the table.
  if (auto refusal = TakeValues(given, o, true)) return Error(*refusal);
  // Checked before Conflict, so "--sim-option help" prints the simulator's options even without
  // --simulate. When there is no such help text, the word stays an ordinary option value.
  if (std::ranges::any_of(o.SimOptions, [](const std::string& v) { return IsWord(v, "help"); }) &&
      !simOptionsHelp.empty())
    return {TCommandLineAction::claHelp, {}, simOptionsHelp};
  // Options that do not go together are reported before a bad value among the rest: "--fast --mode
  // x" without a simulated or replayed card gets the message about --fast.
  if (auto conflict = Conflict(o)) return Error(*conflict);
  // The table decides the order, not the command line: with "--frequency 30k --rate 96000" the
  // rate is in effect before the frequency is checked. Moving the --rate row below --frequency or
  // --sweep would break that.
  if (auto refusal = TakeValues(given, o, false)) return Error(*refusal);
  if (auto refusal = TakeDriverMethod(o)) return Error(*refusal);
  return {TCommandLineAction::claRun, std::move(o), {}};
}

TParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                    const std::string& simOptionsHelp) {
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program's name. A null entry becomes an empty argument, because a
  // std::string cannot be made from a null pointer.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  return ParseCommandLine(arguments, simOptionsHelp);
}
