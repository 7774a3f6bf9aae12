// The analysis of a buffer takes no memory once the first buffers have sized
// the transform's work buffer and the captions: every allocation in this
// program is counted while the meter runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Averaging.h"
#include "engine/BufferIntake.h"

namespace {
std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};
}  // namespace

// The replacement pairs malloc with free on purpose; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (Counting) ++Allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(NoAllocation, SteadyMeasuringTakesNoMemory) {
  auto state = StartedMeterState();
  TDisplayModel display;
  state->SkipBuffers = 0;
  state->DiagnosticsOpen = true;
  state->ProgressScale = 100.0 / 24;
  display.ProgressBar.Visible = true;

  const TBuffer good =
      DividerBuffer(Parallel(CapacitorImpedance(100e-9, 980), 22000.0), 980, 19661.0, 0.5);
  const TBuffer overflow = DividerBuffer(4700.0, 980, 32000.0, 0.5);
  const TBuffer quiet = DividerBuffer(4700.0, 980, 14000.0, 0.5);
  // Modes and levels in turn, a level search among them: every caption the
  // meter writes while measuring comes up.
  auto run = [&] {
    TToneReading tone{980, 64};
    for (char mode : {'C', 'R', 'L'}) {
      state->Mode = mode;
      for (int i = 0; i < 16; ++i) {
        TakeBuffer(*state, display, good.data(), static_cast<long>(good.size()), tone);
        ShowProgress(*state, display);
      }
    }
    tone.LeftVolume = 100;  // no search: the overflow warning
    for (int i = 0; i < 16; ++i) TakeBuffer(*state, display, overflow.data(), 65536, tone);
    tone.LeftVolume = 64;
    for (int i = 0; i < 14; ++i) {
      const TToneChange change = TakeBuffer(*state, display, overflow.data(), 65536, tone).Tone;
      if (change.Kind == TToneChange::tcLevel) tone.LeftVolume = change.Value;
    }
    for (int i = 0; i < 16; ++i) TakeBuffer(*state, display, quiet.data(), 65536, tone);
  };

  run();
  Allocations = 0;
  Counting = true;
  run();
  Counting = false;
  EXPECT_EQ(Allocations, 0);
  EXPECT_FALSE(state->AutoLevelActive);

  // The least-squares fit works in room of its own size, the same for every
  // buffer.
  state->Estimator = esFit;
  run();
  Allocations = 0;
  Counting = true;
  run();
  Counting = false;
  EXPECT_EQ(Allocations, 0) << "the fit";
  state->Estimator = esDefault;

  // The mean of the readings keeps its own fixed room; only the longer
  // second line ("avg 16") sizes its label once.
  for (const int setting : {AverageAuto, LargestAverage}) {
    SetAverage(*state, setting);
    run();
    Allocations = 0;
    Counting = true;
    run();
    Counting = false;
    EXPECT_EQ(Allocations, 0) << setting;
  }
}

}  // namespace
