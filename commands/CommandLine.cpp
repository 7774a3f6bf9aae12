#include "commands/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "commands/ConsoleCommands.h"
#include "engine/Averaging.h"
#include "engine/FrequencyChoice.h"
#include "engine/ReadingCommands.h"
#include "engine/Version.h"
#include "sweep/SweepControl.h"
#include "units/Quantity.h"

namespace {

std::string UsageFooter(const std::string& simOptionsHelp) {
  return simOptionsHelp + (simOptionsHelp.empty() ? "" : "\n") +
         "Without --simulate or --replay the meter runs on the sound card: ALSA's default\n"
         "device, or the one --device names. Commands are read from standard input, one a\n"
         "line, in the window as in the console:\n" +
         ConsoleCommandsText() + "The help book BRINDAVEL.html tells the rest.";
}

// CLI11 words some errors over two lines or ends them with a hint of its own.
std::string OneLine(std::string text) {
  std::ranges::replace(text, '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TParsedCommandLine Error(std::string text) {
  TParsedCommandLine result;
  result.Action = TCommandLineAction::claError;
  result.Text = OneLine(std::move(text));
  return result;
}

// What only makes sense together, once CLI11 has taken the line apart.
std::optional<std::string> Conflict(const TCommandLine& o, bool simOptionGiven) {
  if (o.Simulate && o.Replay) return "--simulate and --replay cannot be used together";
  if (o.Device && (o.Simulate || o.Replay))
    return "--device names a real sound card; it cannot be used with --simulate or --replay";
  if (o.Mixer && (o.Simulate || o.Replay))
    return "--mixer names a real sound card's mixer; it cannot be used with --simulate or --replay";
  if (o.Mixer && o.Mixer->empty())
    return "--mixer needs a control device name, e.g. --mixer hw:1, or none";
  if (simOptionGiven && !o.Simulate) return "--sim-option needs --simulate";
  if (o.Fast && !o.Simulate && !o.Replay)
    return "--fast needs --simulate or --replay (a real sound card keeps its own time)";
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

}  // namespace

std::optional<std::int64_t> ReadCount(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TParsedCommandLine ParseCommandLine(std::span<const std::string> arguments,
                                    const std::string& simOptionsHelp) {
  CLI::App app{"Brindavel: a sound-card RLC meter.", "brindavel"};
  app.set_version_flag("--version", std::string("brindavel ") + VersionText);
  app.footer(UsageFooter(simOptionsHelp));

  TCommandLine o;
  std::string device, mixer, simulate, replay, buffers, mode, log, model, reference, frequency,
      average, sweep, output;
  std::vector<std::string> simOptions;
  CLI::Option* deviceOption =
      app.add_option("--device", device, "the ALSA PCM device to measure with (default: default)")
          ->type_name("NAME");
  CLI::Option* mixerOption =
      app.add_option("--mixer", mixer,
                     "the ALSA control device whose mixer is set for measuring and put back at "
                     "the end (default: the card of the device), or none to leave every mixer "
                     "alone")
          ->type_name("NAME|none");
  app.add_flag("--data-folder", o.DataFolder,
               "run in the user's data folder ($XDG_DATA_HOME/brindavel, made if missing) "
               "instead of the current directory, as the desktop entry does");
  app.add_flag("--list-devices", o.ListDevices,
               "list the ALSA devices that record and play, and which have a stereo line input");
  CLI::Option* modeOption =
      app.add_option("--mode", mode, "measure resistance, capacitance or inductance from the start")
          ->type_name("r|c|l");
  CLI::Option* logOption =
      app.add_option("--log", log,
                     "write a row for every buffer to FILE.csv: the time, the value in SI units "
                     "at full precision and what the display shows; an existing log is continued")
          ->type_name("FILE.csv");
  CLI::Option* simulateOption =
      app.add_option("--simulate", simulate,
                     "a simulated sound card with this component between its terminals, "
                     "e.g. \"100nF||22k\"")
          ->type_name("TEXT");
  CLI::Option* simOption =
      app.add_option("--sim-option", simOptions,
                     "a flaw of the simulated card, e.g. noise=-80, or ideal; may be repeated")
          ->type_name("KEY=VALUE")
          ->allow_extra_args(false);
  CLI::Option* replayOption =
      app.add_option("--replay", replay,
                     "take the line input from a recording (44100 Hz stereo 16-bit PCM WAV)")
          ->type_name("FILE.wav");
  app.add_flag("--console", o.Console, "print the display as text lines instead of a window");
  app.add_flag("--fast", o.Fast, "run the simulated or replayed card in virtual time");
  CLI::Option* buffersOption =
      app.add_option("--buffers", buffers, "close normally after N recorded buffers")
          ->type_name("N");
  CLI::Option* modelOption =
      app.add_option("--model", model,
                     "the equivalent circuit of the value: parallel (the default), series, or "
                     "auto (series below the reference resistance, parallel above)")
          ->type_name("parallel|series|auto");
  CLI::Option* referenceOption =
      app.add_option("--reference", reference,
                     "the resistor fitted between the drive and the terminals (default 10000)")
          ->type_name("OHMS");
  CLI::Option* frequencyOption =
      app.add_option("--frequency", frequency,
                     "test every mode at this frequency, one that divides 44100, or auto: the "
                     "one that suits the part (default 980 Hz for R and C, 11025 Hz for L)")
          ->type_name("HZ|auto|default");
  CLI::Option* averageOption =
      app.add_option("--average", average,
                     "show the mean of the last N readings of the same part (1 to 100), or "
                     "auto: until the value is known to 0.1 % or 16 readings; off (the "
                     "default) shows each buffer's own reading")
          ->type_name("N|auto|off");
  CLI::Option* sweepOption =
      app.add_option("--sweep", sweep,
                     "measure the impedance at POINTS frequencies (default 60) from FROM to TO "
                     "Hz, e.g. 20:20000:60, then print what the curve shows")
          ->type_name("FROM:TO[:POINTS]");
  CLI::Option* outputOption =
      app.add_option("--output", output,
                     "write each sweep to this CSV file, its plots beside it as .png and .svg "
                     "(default: sweep-DATE-TIME.csv)")
          ->type_name("FILE.csv");
  // Given twice, the second would silently win; one of them is a mistake.
  for (CLI::Option* single : {deviceOption, mixerOption, simulateOption, replayOption,
                              buffersOption, modeOption, logOption, modelOption, referenceOption,
                              frequencyOption, sweepOption, outputOption, averageOption})
    single->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(std::move(reversed));
  } catch (const CLI::CallForHelp&) {
    return {TCommandLineAction::claHelp, {}, app.help()};
  } catch (const CLI::CallForAllHelp&) {
    return {TCommandLineAction::claHelp, {}, app.help()};
  } catch (const CLI::CallForVersion& e) {
    return {TCommandLineAction::claVersion, {}, std::string(e.what()) + "\n"};
  } catch (const CLI::ParseError& e) {
    return Error(std::string(e.what()) + " (see --help)");
  }
  for (CLI::Option* single : {deviceOption, mixerOption, simulateOption, replayOption,
                              buffersOption, modeOption, logOption, modelOption, referenceOption,
                              frequencyOption, sweepOption, outputOption, averageOption})
    if (single->count() > 1) return Error(single->get_name() + " may be given only once");

  if (deviceOption->count() > 0) o.Device = device;
  if (mixerOption->count() > 0) o.Mixer = mixer;
  if (simulateOption->count() > 0) o.Simulate = simulate;
  if (replayOption->count() > 0) o.Replay = replay;
  if (std::ranges::find(simOptions, "help") != simOptions.end() && !simOptionsHelp.empty())
    return {TCommandLineAction::claHelp, {}, simOptionsHelp};
  o.SimOptions = std::move(simOptions);
  if (auto conflict = Conflict(o, simOption->count() > 0)) return Error(*conflict);
  if (modeOption->count() > 0) {
    if (mode.size() != 1 || std::string_view("rclRCL").find(mode[0]) == std::string_view::npos)
      return Error("--mode needs r, c or l, not \"" + mode + "\"");
    o.Mode = static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
  }
  if (logOption->count() > 0) {
    if (log.empty()) return Error("--log needs a file name, e.g. --log run.csv");
    o.Log = log;
  }
  if (modelOption->count() > 0) {
    const std::optional<char> named = ModelNamed(model);
    if (!named) return Error("--model needs parallel, series or auto, not \"" + model + "\"");
    o.Model = *named;
  }
  if (referenceOption->count() > 0) {
    const std::optional<double> ohms = ReadResistance(reference);
    if (!ohms)
      return Error("--reference needs a resistance in ohms greater than 0, not \"" + reference +
                   "\"");
    o.Reference = *ohms;
  }
  if (frequencyOption->count() > 0) {
    const std::optional<TFrequencyChoice> choice = ReadFrequencyChoice(frequency);
    if (!choice)
      return Error("--frequency needs " + FrequencyChoiceRefusal(frequency) + ", not \"" +
                   frequency + "\"");
    o.Frequency = choice->Kind == TFrequencyChoice::fcFixed ? choice->Hertz : 0;
    o.AutoFrequency = choice->Kind == TFrequencyChoice::fcAuto;
  }
  if (averageOption->count() > 0) {
    const std::optional<int> setting = AverageNamed(average);
    if (!setting)
      return Error("--average needs a count of readings from 1 to " +
                   std::to_string(LargestAverage) + ", auto or off, not \"" + average + "\"");
    o.Average = *setting;
  }
  if (sweepOption->count() > 0) {
    if (o.Replay)
      return Error("--sweep needs a card that plays the tone; a recording cannot follow it");
    std::string error;
    o.Sweep = ParseSweepRange(sweep, error);
    if (!o.Sweep) return Error("--sweep: " + error + ", not \"" + sweep + "\"");
  }
  if (outputOption->count() > 0) {
    std::string error;
    if (!SweepFilesFor(output, error)) return Error("--output: " + error);
    o.Output = output;
  }
  if (buffersOption->count() > 0) {
    const std::optional<std::int64_t> count = ReadCount(buffers);
    if (!count || *count == 0)
      return Error("--buffers needs a whole number of at least 1, not \"" + buffers + "\"");
    o.Buffers = count;
  }
  return {TCommandLineAction::claRun, std::move(o), {}};
}

TParsedCommandLine ParseCommandLine(int argc, const char* const* argv,
                                    const std::string& simOptionsHelp) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  return ParseCommandLine(arguments, simOptionsHelp);
}
