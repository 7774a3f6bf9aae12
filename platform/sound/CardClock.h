#pragma once
// A card's clock, counted in input frames since the card was made. Real time
// follows the monotonic clock; virtual time moves only when a buffer is
// delivered, so a run with the same input gives the same samples.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/sound/CaptureSource.h"

class TCardClock {
 public:
  explicit TCardClock(bool virtualTime)
      : Virtual(virtualTime), Started(std::chrono::steady_clock::now()) {}

  bool IsVirtual() const { return Virtual; }

  std::int64_t Now() const {
    if (Virtual) return VirtualNow.load();
    const auto elapsed = std::chrono::steady_clock::now() - Started;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() * InputRate /
           1'000'000'000;
  }

  // The moment frame has passed, in real time.
  std::chrono::steady_clock::time_point TimeOf(std::int64_t frame) const {
    return Started + std::chrono::nanoseconds(frame * 1'000'000'000 / InputRate + 1);
  }

  void AdvanceTo(std::int64_t frame) {
    if (Virtual && frame > VirtualNow.load()) VirtualNow.store(frame);
  }

  double Seconds() const { return static_cast<double>(Now()) / InputRate; }

 private:
  bool Virtual;
  std::chrono::steady_clock::time_point Started;
  std::atomic<std::int64_t> VirtualNow{0};
};
