// The cost of one recorded buffer to the whole buffer handler, as the window
// runs it. A buffer lasts 16384 / 44100 s = 371.5 ms; budget_percent is the
// share of that time the handler takes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

#include "capture/UWavein.h"
#include "form/BufferHandler.h"
#include "platform/sound/CardSystem.h"

namespace {

constexpr double BufferSeconds = 16384.0 / 44100.0;

// The window's display model, its tone generator and a recorder on the card that
// has nothing: AddNextBuffer answers false at once, so what is timed is the
// handler's own work.
struct THandlerBench {
  THandlerBench() {
    SetActiveCard(nullptr);
    ApplyStartValues(*State);
    State->SkipBuffers = 0;
    State->DiagnosticsOpen = true;
    ToneGen = std::make_unique<TToneGen>();
    ToneGen->Frequency = 980;
    ToneGen->LeftVolume = 64;
    WaveIn = std::make_unique<TWaveIn>(0, State->BufferBytes, 4);
    // 100 nF || 22 kOhm in the divider at 60 % drive.
    Buffer.resize(65536);
    // Z / (Z + 10000) with Z = 22000 / (1 + j w), w = omega R C.
    const double w = 2.0 * std::numbers::pi * 980 * 100e-9 * 22000.0;
    const double re = 1.0 + 10000.0 / 22000.0, im = w * 10000.0 / 22000.0;
    const double gain = 1.0 / std::hypot(re, im);
    const double shift = -std::atan2(im, re);
    for (int i = 0; i < 16384; ++i) {
      const double angle = 2.0 * std::numbers::pi * 980 * i / 44100.0;
      Put(4 * i, std::lround(19661.0 * gain * std::cos(angle + shift)));
      Put(4 * i + 2, std::lround(19661.0 * std::cos(angle)));
    }
    Header.lpData = Buffer.data();
    Header.dwBufferLength = Header.dwBytesRecorded = 65536;
  }
  ~THandlerBench() {
    WaveIn.reset();
    ToneGen.reset();
    SetActiveSoundSystem(nullptr);
  }
  void Put(int at, long value) {
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    Buffer[static_cast<std::size_t>(at)] = static_cast<char>(word & 0xFF);
    Buffer[static_cast<std::size_t>(at) + 1] = static_cast<char>(word >> 8);
  }
  TMessage Message() const { return {0, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(&Header)}; }

  std::unique_ptr<TMeterState> State = std::make_unique<TMeterState>();
  TDisplayModel Display;
  std::unique_ptr<TToneGen> ToneGen;
  std::unique_ptr<TWaveIn> WaveIn;
  std::vector<char> Buffer;
  WAVEHDR Header{};
};

void BM_BufferHandler(benchmark::State& state) {
  THandlerBench bench;
  const TMessage message = bench.Message();
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    HandleBufferFull(message, *bench.State, bench.Display, *bench.ToneGen, bench.WaveIn.get());
    benchmark::ClobberMemory();
  }
  const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.SetItemsProcessed(state.iterations());
  state.counters["budget_percent"] =
      benchmark::Counter(100.0 * cpuSeconds / BufferSeconds, benchmark::Counter::kAvgIterations);
  if (bench.Display.ResultLabel.Caption != "100 nF")
    state.SkipWithError("the handler did not show the reading");
}
BENCHMARK(BM_BufferHandler)->Unit(benchmark::kMillisecond);

// A buffer of the level search: split and peaks only, no transform.
void BM_BufferHandlerLevelSearch(benchmark::State& state) {
  THandlerBench bench;
  const TMessage message = bench.Message();
  for (auto _ : state) {
    bench.State->AutoLevelActive = true;
    bench.State->AutoLevelStep = 1;
    HandleBufferFull(message, *bench.State, bench.Display, *bench.ToneGen, bench.WaveIn.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BufferHandlerLevelSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
