// brindavel-tone: plays or exports any signal the meter's tone generator can
// make. Every option is a property or an operation of TToneGen, so the ranges,
// the note names and the envelope are the component's own.

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ToneOptions.h"
#include "platform/sound/MMSystem.h"
#include "platform/ui/EscapedText.h"
#include "platform/ui/Words.h"
#include "tonegen/ExportWriter.h"
#include "tonegen/ToneGen.h"

namespace {

// 1 means that the export or the playback could not be done, 2 that the command line was refused.
constexpr int ExitFailure = 1;
constexpr int ExitBadValue = 2;

// Each value as given; an option left out is empty, one given empty is not.
struct TToneArguments {
  std::optional<std::string> Frequency, Note, Duration, Waveform, Bits, Rate, Envelope, Multiplier,
      Volume;
  std::vector<std::string> Partials;
  bool Stereo = false;
  std::string ExportFile;
  bool Play = false;
  bool Loop = false;
};

// Carries the line about a refused value from wherever it was found up to main, which prints it
// and exits with ExitBadValue.
struct TBadValue {
  std::string Line;
};

void Check(std::optional<std::string> error) {
  if (error) throw TBadValue{*error};
}

// Callers narrow the result to 16 bits, so the limits they pass must fit in that range.
long Whole(const std::string& what, const std::string& text, long low, long high) {
  long value = 0;
  Check(ReadWhole(what, text, low, high, value));
  return value;
}

// The level must be set first, because the other AM setters write to the row it selects. With the
// multiplier on and a main tone of 440 Hz, "2:30:3" puts 1320 Hz at 30 percent into row 1. A
// waveform left out keeps the one the row already has.
void ApplyPartial(TToneGen& tone, const std::string& text) {
  TPartialOption partial;
  Check(ReadPartial(text, partial));
  // Through the AM properties, so the amplitude gets the component's check.
  tone.AMLevel = partial.Level;
  tone.AMAmplitude = partial.Amplitude;
  if (partial.Waveform) tone.AMWaveform = *partial.Waveform;
  // A number is stored as given. A note goes through SetAMNote, which with the multiplier on
  // divides it by the main frequency, so 880 Hz over a main tone of 440 Hz is stored as 2; it
  // returns 0 for a note it cannot read.
  if (partial.Frequency) {
    tone.AMFrequency = *partial.Frequency;
  } else if (tone.SetAMNote(partial.Level, partial.Note) == 0) {
    throw TBadValue{"no such note: " + partial.Note};
  }
}

// Everything but the partials and the envelope, whose meaning depends on it.
void ApplySignal(TToneGen& tone, const TToneArguments& a) {
  if (a.Frequency) {
    tone.Frequency =
        static_cast<std::int16_t>(Whole("frequency", *a.Frequency, MinFrequency, MaxFrequency));
  }
  // SetNote returns the frequency it has set, or 0 if it left the tone unchanged. The parser
  // refuses --note together with --frequency, so neither overwrites the other.
  if (a.Note && tone.SetNote(*a.Note) == 0) throw TBadValue{"no such note: " + *a.Note};
  if (a.Duration) {
    tone.Duration =
        static_cast<std::int16_t>(Whole("duration", *a.Duration, MinDuration, MaxDuration));
  }
  if (a.Waveform) {
    const std::optional<TTGWave> wave = WaveformNamed(*a.Waveform);
    if (!wave) throw TBadValue{"no such waveform: " + *a.Waveform};
    tone.Waveform = *wave;
  }
  if (a.Bits) {
    // The texts are compared as they stand, so "016" is refused although it is the same number.
    if (*a.Bits != "16" && *a.Bits != "8") throw TBadValue{"bits must be 16 or 8: " + *a.Bits};
    tone.Resolution = *a.Bits == "16" ? tg16Bit : tg8Bit;
  }
  if (a.Rate) {
    if (*a.Rate != "96000" && *a.Rate != "44100") {
      throw TBadValue{"rate must be 96000 or 44100: " + *a.Rate};
    }
    tone.Quality = *a.Rate == "96000" ? tgHiQ : tgLoQ;
  }
  tone.Stereo = a.Stereo;
  if (a.Multiplier) {
    if (!IsWord(*a.Multiplier, "on") && !IsWord(*a.Multiplier, "off")) {
      throw TBadValue{"multiplier must be on or off: " + *a.Multiplier};
    }
    tone.AMUseMultiplier = IsWord(*a.Multiplier, "on");
  }
  // The main frequency and the multiplier have to be settled by now, since a partial given as a
  // note is converted with both. Partials apply in the order given: a level named twice ends with
  // the later amplitude and frequency.
  for (const std::string& partial : a.Partials) ApplyPartial(tone, partial);
  if (a.Envelope) {
    std::vector<long> shares;
    // Exactly five numbers get through, so the fixed indices below are in range.
    Check(ReadList("envelope A,H,D,S,R", *a.Envelope, 5, 0, 100, shares));
    tone.Attack = static_cast<std::int16_t>(shares[0]);
    tone.Hold = static_cast<std::int16_t>(shares[1]);
    tone.Decay = static_cast<std::int16_t>(shares[2]);
    tone.Sustain = static_cast<std::int16_t>(shares[3]);
    tone.Release = static_cast<std::int16_t>(shares[4]);
  }
  if (a.Volume) {
    std::vector<long> volume;
    Check(ReadList("volume LEFT,RIGHT", *a.Volume, 2, 0, 100, volume));
    tone.LeftVolume = static_cast<std::int16_t>(volume[0]);
    tone.RightVolume = static_cast<std::int16_t>(volume[1]);
  }
}

// Gives for example "100 ms, 1 channel, 96000 frames per second, 16-bit".
std::string Describe(const TToneGen& tone, bool withEnvelope) {
  std::string text = std::to_string(static_cast<int>(tone.Duration)) + " ms, " +
                     (tone.Stereo ? "2 channels, " : "1 channel, ") +
                     (tone.Quality == tgHiQ ? "96000" : "44100") + " frames per second, " +
                     (tone.Resolution == tg16Bit ? "16" : "8") + "-bit";
  if (withEnvelope) text += ", with envelope";
  return text;
}

int Export(TToneGen& tone, const std::string& file, bool withEnvelope) {
  // ExportFile writes whatever image is there, so it has to be built first. A build fails only
  // when its memory cannot be obtained, hence the message.
  const bool built = withEnvelope ? tone.PrepareADSR() : tone.Prepare();
  if (!built) {
    std::cerr << "brindavel-tone: not enough memory for the signal\n";
    return ExitFailure;
  }
  // A reader gone from a pipe is an error to report, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  // The description must not land in the signal itself.
  std::ostream& report = IsStandardOutput(file) ? std::cerr : std::cout;
  std::string error;
  if (!tone.ExportFile(file, error)) {
    std::cerr << "brindavel-tone: cannot write " << file << ": " << error << "\n";
    return ExitFailure;
  }
  report << file << ": " << Describe(tone, withEnvelope) << "\n";
  return 0;
}

int Play(TToneGen& tone, bool loop, bool withEnvelope) {
  // Play returns nothing that would show a failure, so a missing device is looked for beforehand.
  if (waveOutGetNumDevs() == 0) {
    std::cerr << "brindavel-tone: no sound card is available\n";
    return ExitFailure;
  }
  tone.Loop = loop;
  // A single sound is played to its end before the program leaves.
  tone.Async = false;
  // With Loop and Async both off, PlaySoundA returns only when the sound has ended, so the program
  // can leave right after it.
  if (!loop) {
    withEnvelope ? tone.PlayADSR() : tone.Play();
    return 0;
  }
  // Both signals are blocked before the sound starts. Threads created later inherit the mask, and
  // a signal that comes early stays pending for sigwait. Unblocked, it would end the process
  // before Stop is reached.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  withEnvelope ? tone.PlayADSR() : tone.Play();
  std::cout << "playing " << Describe(tone, withEnvelope) << " in a loop; Ctrl-C stops\n";
  int received = 0;
  // The loop plays in the background while this thread sleeps here; an interrupt is the normal way
  // out and gives exit code 0.
  sigwait(&stop, &received);
  tone.Stop();
  return 0;
}

// A text option whose value lands in target only when it is given.
CLI::Option* AddText(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                     const std::string& help) {
  // The callback keeps a reference to target and runs during parsing, so target must outlive the
  // parse; in main it is a member of the local a.
  return app
      .add_option_function<std::string>(
          name, [&target](const std::string& value) { target = value; }, help)
      ->type_name("TEXT");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"brindavel-tone: plays or exports a test signal of the Brindavel meter"};
  app.set_version_flag("--version", std::string("brindavel-tone ") + BRINDAVEL_VERSION);
  TToneArguments a;
  CLI::Option* frequency =
      AddText(app, "--frequency", a.Frequency, "frequency in hertz, 20 to 20000 (440)");
  AddText(app, "--note", a.Note, "a note instead of a frequency: A, C#, <B-, O5E, N48")
      ->excludes(frequency);
  AddText(app, "--duration", a.Duration, "length in milliseconds, 10 to 32767 (100)");
  AddText(app, "--waveform", a.Waveform, "sine, square, triangle, sawtooth or noise (sine)");
  AddText(app, "--bits", a.Bits, "16 or 8 bits per sample (16)");
  AddText(app, "--rate", a.Rate, "96000 or 44100 frames per second (96000)");
  app.add_flag("--stereo", a.Stereo, "two channels of the same signal");
  AddText(app, "--envelope", a.Envelope,
          "attack, hold, decay, sustain level and release in percent: A,H,D,S,R");
  // Each --partial takes one value and is repeated for more. Without the limit, a vector option
  // would also take the arguments that follow it.
  app.add_option("--partial", a.Partials,
                 "an added tone LEVEL:AMPLITUDE:FREQUENCY[:WAVEFORM]; level 1 to 8, amplitude "
                 "in percent, frequency a multiple of the main one, hertz, or a note")
      ->allow_extra_args(false);
  AddText(app, "--multiplier", a.Multiplier,
          "on: partial frequencies are multiples of the main one; off: hertz (on)");
  AddText(app, "--volume", a.Volume, "output volume LEFT,RIGHT in percent (100,100)");
  CLI::Option* exportFile = app.add_option("--export", a.ExportFile, "write a WAVE file");
  CLI::Option* play = app.add_flag("--play", a.Play, "play on the sound card");
  // The signal goes to one place, a file or the sound card. That neither was named is checked
  // after parsing.
  exportFile->excludes(play);
  app.add_flag("--loop", a.Loop, "with --play: repeat until interrupted")->needs(play);
  // The help and version exceptions derive from ParseError, so they must be caught before it;
  // otherwise --help would be reported as an error and exit with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The line ends in the value refused, as given: escaped and cut.
    std::cerr << "brindavel-tone: " << EchoedText(e.what(), 3 * EchoLimit) << "\n";
    return ExitBadValue;
  }
  // The count is asked, not the text, so an empty file name still counts as given and fails later,
  // if at all, in the export.
  if (exportFile->count() == 0 && !a.Play) {
    std::cerr << "brindavel-tone: say where the signal goes: --export FILE.wav or --play\n";
    return ExitBadValue;
  }

  TToneGen tone;
  try {
    ApplySignal(tone, a);
  } catch (const TBadValue& bad) {
    std::cerr << "brindavel-tone: " << EchoedText(bad.Line, 3 * EchoLimit) << "\n";
    return ExitBadValue;
  }
  // Giving --envelope is what selects the enveloped signal, whatever its five numbers are.
  const bool withEnvelope = a.Envelope.has_value();
  // Exactly one destination is left here: the parser refuses both, and the check above refuses
  // none.
  return a.Play ? Play(tone, a.Loop, withEnvelope) : Export(tone, a.ExportFile, withEnvelope);
}
