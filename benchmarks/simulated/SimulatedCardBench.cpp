// How fast the simulated card runs in virtual time (--fast): blocks of the
// meter's size delivered per second of CPU, and
// the cost of a new tone (its exact response at the inputs).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/sound/CaptureStream.h"
#include "platform/sound/simulated/GaussianNoise.h"
#include "platform/sound/simulated/SimulatedCard.h"

namespace {

// One second at 96000 frames, so a whole-number frequency fills it with complete cycles (980 of
// them for 980 Hz) and a looped play joins without a step.
std::vector<char> MeterImage(double frequency) {
  constexpr std::uint32_t frames = 96000;
  // The 11 words of the header fill exactly the 44 bytes before the samples; the 32 bytes after
  // the samples stay zero and are not counted in the header's sizes.
  std::vector<char> image(44 + frames * 2 + 32);
  const std::uint32_t header[] = {0x46464952, frames * 2 + 36, 0x45564157, 0x20746D66,
                                  16,         0x00010001,      96000,      192000,
                                  0x00100002, 0x61746164,      frames * 2};
  std::memcpy(image.data(), header, sizeof header);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v =
        static_cast<std::int16_t>(32767 * std::sin(2 * std::numbers::pi * frequency * i / 96000));
    std::memcpy(&image[44 + 2 * i], &v, 2);
  }
  return image;
}

void Deliver(benchmark::State& state, std::vector<std::string> options) {
  std::string error;
  auto card = MakeSimulatedCard("100nF||22k", options, true, error);
  if (!card) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto image = MeterImage(980);
  card->SetLevel({41942, 0});
  card->Play({.Image = reinterpret_cast<const unsigned char*>(image.data()), .Loop = true});

  // Blocks come back with the stream's lock held: they go back in afterwards.
  std::vector<TBlock> done;
  TCaptureStream& capture = card->Capture();
  // The format's numbers must agree: 2 channels of 16 bits make 4 bytes a frame, and 4 * 44100 =
  // 176400 bytes a second. A buffer of 65536 bytes thus holds 16384 frames.
  capture.Open({true, 2, 44100, 16, 4, 176400},
               [&done](const TBlock& block) { done.push_back(block); });
  std::vector<std::vector<char>> buffers(4, std::vector<char>(65536));
  capture.Start();
  for (auto& b : buffers) capture.Queue({b.data(), b.size(), 0, 0});

  for (auto _ : state) {
    if (!card->RunIdle()) state.SkipWithError("no buffer delivered");
    // The same four buffers circulate, and the list is emptied so that no block is queued twice.
    for (const TBlock& block : done) capture.Queue(block);
    done.clear();
  }
  state.SetItemsProcessed(state.iterations());
  // Each iteration counts as one buffer of 16384 / 44100 = 0.3715 s, so 1000 iterations stand for
  // 371.5 s of audio.
  state.counters["audio_seconds_per_cpu_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 16384 / 44100, benchmark::Counter::kIsRate);

  // The callback refers to `done` and the queued blocks point into `buffers`. Both are destroyed
  // before the card, so capture ends here first.
  capture.Stop();
  capture.Close();
}

void BM_DeliverBufferFlawedCard(benchmark::State& state) { Deliver(state, {"seed=1"}); }
void BM_DeliverBufferIdealCard(benchmark::State& state) { Deliver(state, {"ideal"}); }

void BM_PlayNewTone(benchmark::State& state) {
  std::string error;
  auto card = MakeSimulatedCard("(1mH+2)||22k", {}, true, error);
  const auto low = MeterImage(980);
  const auto high = MeterImage(11025);
  bool which = false;
  for (auto _ : state) {
    // Alternating the images gives each Play a frequency other than the last one's.
    which = !which;
    card->Play({.Image = reinterpret_cast<const unsigned char*>((which ? low : high).data()),
                .Loop = true});
  }
}

// The card's noise alone, one buffer's pairs.
void BM_NoiseOfOneBuffer(benchmark::State& state) {
  std::vector<double> left(16384), right(16384);
  std::int64_t first = 0;
  for (auto _ : state) {
    AddGaussianNoise(12345, 0.58, first, left.data(), right.data(), left.size());
    // Moves on by one buffer, so each pass asks for the next stretch of noise.
    first += 16384;
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DeliverBufferFlawedCard);
BENCHMARK(BM_DeliverBufferIdealCard);
BENCHMARK(BM_NoiseOfOneBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayNewTone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
