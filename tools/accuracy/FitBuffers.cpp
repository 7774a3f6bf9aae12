// brindavel-accuracy-fit: buffers of the simulated card with a part between
// its terminals, each analysed twice, by the meter's own evaluation (windowed
// transform, ratio at the peak bin) and by the least-squares sine fit at the
// known frequency. One CSV row per buffer with both raw impedances, before
// any calibration: tools/accuracy-report compares their spreads.
//
// The card plays a pure sine at the frequency with the drive near the level
// the meter's level search aims for, with the card's noise generator and
// 16-bit rounding as in a run of the meter.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BufferIntake.h"
#include "engine/Evaluation.h"
#include "engine/LevelSearch.h"
#include "engine/MeterState.h"
#include "platform/sound/simulated/ComponentText.h"
#include "platform/sound/simulated/InputSignal.h"
#include "platform/sound/simulated/SimOptions.h"
#include "platform/sound/simulated/SteadyState.h"
#include "platform/sound/simulated/WaveImage.h"
#include "tools/accuracy/SineFit.h"

namespace {

constexpr const char* Usage =
    "usage: brindavel-accuracy-fit --simulate TEXT [--sim-option KEY=VALUE]... --frequency HZ\n"
    "                              [--buffers N] [--reference OHMS]\n";

struct TArguments {
  std::string Part;
  std::vector<std::string> SimOptions;
  int Frequency = 0;
  int Buffers = 20;
  double Reference = 10000;
};

template <typename T>
bool ReadNumber(std::string_view text, T& value) {
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failed == std::errc{} && end == text.data() + text.size();
}

bool ReadArguments(int argc, char** argv, TArguments& arguments, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a value";
      return false;
    }
    const std::string_view value = argv[++i];
    bool good = true;
    if (name == "--simulate")
      arguments.Part = value;
    else if (name == "--sim-option")
      arguments.SimOptions.emplace_back(value);
    else if (name == "--frequency")
      good = ReadNumber(value, arguments.Frequency) && arguments.Frequency > 0 &&
             2 * arguments.Frequency < static_cast<int>(InputRate);
    else if (name == "--buffers")
      good = ReadNumber(value, arguments.Buffers) && arguments.Buffers > 0;
    else if (name == "--reference")
      good = ReadNumber(value, arguments.Reference) && arguments.Reference > 0;
    else {
      error = "unknown option " + std::string(name);
      return false;
    }
    if (!good) {
      error = "cannot use " + std::string(value) + " for " + std::string(name);
      return false;
    }
  }
  if (arguments.Part.empty() || arguments.Frequency == 0) {
    error = "--simulate and --frequency are needed";
    return false;
  }
  return true;
}

// Whole periods of the sine at the input rate: the image the card repeats.
TWaveSamples SineImage(int frequency) {
  int periodFrames = static_cast<int>(InputRate);
  for (int a = periodFrames, b = frequency; b != 0;) {
    const int r = a % b;
    a = b;
    b = r;
    if (b == 0) periodFrames = static_cast<int>(InputRate) / a;
  }
  const int cycles = static_cast<int>(static_cast<long>(frequency) * periodFrames / InputRate);
  TWaveSamples image;
  image.SampleRate = InputRate;
  image.Left.resize(static_cast<std::size_t>(periodFrames));
  for (int n = 0; n < periodFrames; ++n)
    image.Left[n] = std::sin(2 * std::numbers::pi * cycles * n / periodFrames);
  return image;
}

double Peak(const std::vector<double>& samples) {
  double peak = 0;
  for (const double x : samples) peak = std::max(peak, std::fabs(x));
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  TArguments arguments;
  std::string error;
  if (!ReadArguments(argc, argv, arguments, error)) {
    std::fprintf(stderr, "brindavel-accuracy-fit: %s\n%s", error.c_str(), Usage);
    return 2;
  }
  TSimOptions options;
  const std::optional<TTestPart> part = TTestPart::Parse(arguments.Part, error);
  if (!part || !ParseSimOptions(arguments.SimOptions, options, error)) {
    std::fprintf(stderr, "brindavel-accuracy-fit: %s\n", error.c_str());
    return 2;
  }

  const auto table = RespondTo(*AnalyseImage(SineImage(arguments.Frequency), true), options, *part);
  const double peak = Peak(table->Right);
  const double gain = peak > 0 ? LevelTarget / peak : 0.0;
  TInputSignal signal(options);
  signal.Change(0, table, true, gain, gain);

  auto state = std::make_unique<TMeterState>();
  ApplyStartValues(*state);
  state->ReferenceResistance = arguments.Reference;
  const int n = FrameCount(*state);
  const double omega = 2 * std::numbers::pi * arguments.Frequency / InputRate;
  std::vector<std::int16_t> frames(2 * static_cast<std::size_t>(n));
  std::vector<double> left(n), right(n);

  std::printf("meter re [ohm],meter im [ohm],fit re [ohm],fit im [ohm]\n");
  // The first buffer holds the start of the tone; the card has settled after it.
  for (int buffer = 1; buffer <= arguments.Buffers; ++buffer) {
    signal.Render(static_cast<std::int64_t>(buffer) * n, frames.data(), frames.size() / 2);
    SplitChannels(*state, reinterpret_cast<const char*>(frames.data()));
    const TEvaluation meter = EvaluateBuffer(*state, arguments.Frequency);
    for (int i = 0; i < n; ++i) {
      left[i] = state->LeftSamples[i];
      right[i] = state->RightSamples[i];
    }
    const std::complex<double> fit =
        DividerImpedance(FitSine(left, omega), FitSine(right, omega), arguments.Reference);
    std::printf("%.17g,%.17g,%.17g,%.17g\n", meter.Zm.real(), meter.Zm.imag(), fit.real(),
                fit.imag());
  }
  return 0;
}
