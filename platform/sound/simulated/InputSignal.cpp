#include "platform/sound/simulated/InputSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/sound/simulated/GaussianNoise.h"

namespace {

// Weight of the new scene at frame step of the crossing: a raised cosine.
double CrossWeight(std::int64_t step, std::int64_t frames) {
  return 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(step) + 0.5) /
                              static_cast<double>(frames));
}

// Clipped to 16 bits, then rounded to the nearest whole number, halves to the
// even one; clipping first gives the same sample as rounding first, since the
// limits are whole. Adding and taking away 1.5 x 2^52 rounds in the processor's
// mode without a call, and a NaN, which passes the clipping, becomes 0: the
// loop has no branch and runs several frames per instruction.
template <class T>
inline void Clip(T& x) {
  constexpr double Rounder = 6755399441055744.0;
  x = x < -32768.0 ? -32768.0 : x;
  x = x > 32767.0 ? 32767.0 : x;
  x = (x + Rounder) - Rounder;
  x = x == x ? x : 0.0;
}

// ThreadSanitizer's runtime starts only after the resolvers that pick a clone
// have run, so its builds take the plain code.
#if defined(__SANITIZE_THREAD__)
#define WIDE_CLONES
#else
#define WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#endif

WIDE_CLONES void ToSamples(const double* left, const double* right, std::int16_t* frames,
                           std::size_t count) {
  using TFour = double __attribute__((vector_size(4 * sizeof(double))));
  using TFourWhole = std::int32_t __attribute__((vector_size(4 * sizeof(std::int32_t))));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    TFour l, r;
    std::memcpy(&l, left + i, sizeof l);
    std::memcpy(&r, right + i, sizeof r);
    Clip(l);
    Clip(r);
    const TFourWhole lw = __builtin_convertvector(l, TFourWhole);
    const TFourWhole rw = __builtin_convertvector(r, TFourWhole);
    for (int lane = 0; lane < 4; ++lane) {
      frames[2 * (i + lane)] = static_cast<std::int16_t>(lw[lane]);
      frames[2 * (i + lane) + 1] = static_cast<std::int16_t>(rw[lane]);
    }
  }
  for (; i < count; ++i) {
    double l = left[i], r = right[i];
    Clip(l);
    Clip(r);
    frames[2 * i] = static_cast<std::int16_t>(static_cast<int>(l));
    frames[2 * i + 1] = static_cast<std::int16_t>(static_cast<int>(r));
  }
}

}  // namespace

TInputSignal::TInputSignal(const TSimOptions& options)
    : NoiseSigma(std::isfinite(options.NoiseDbfs) ? 32767.0 * std::pow(10.0, options.NoiseDbfs / 20)
                                                  : 0.0),
      HumPeak(std::isfinite(options.HumDbfs)
                  ? 32767.0 * std::numbers::sqrt2 * std::pow(10.0, options.HumDbfs / 20)
                  : 0.0),
      HumFrequency(options.HumFrequency),
      Seed(MixBits(options.Seed)) {
  Scenes.push_back(TScene{});
}

void TInputSignal::Change(std::int64_t at, std::shared_ptr<const TResponseTable> table,
                          bool restart, double leftGain, double rightGain) {
  std::lock_guard lock(Lock);
  TScene scene;
  scene.Start = std::max({at, RenderedTo, Scenes.back().Start});
  scene.Origin = restart ? scene.Start : Scenes.back().Origin;
  scene.Table = std::move(table);
  scene.LeftGain = leftGain;
  scene.RightGain = rightGain;
  // Several changes at one frame: only the last counts, crossing from the
  // scene before them.
  if (Scenes.size() > 1 && Scenes.back().Start == scene.Start) Scenes.pop_back();
  Scenes.push_back(std::move(scene));
}

void TInputSignal::Forget(std::int64_t first) {
  while (Scenes.size() > 1 && Scenes[1].Start + CrossFrames <= first) Scenes.pop_front();
}

void TInputSignal::Add(const TScene& scene, std::int64_t from, std::int64_t to, std::int64_t first,
                       double* left, double* right, int fade) const {
  if (!scene.Table || from >= to || scene.Table->Left.empty()) return;
  const auto& table = *scene.Table;
  const auto size = static_cast<std::int64_t>(table.Left.size());
  std::int64_t index = from - scene.Origin;
  if (table.Loops) index = ((index % size) + size) % size;
  const double* tableLeft = table.Left.data();
  const double* tableRight = table.Right.data();
  std::int64_t k = from;
  if (index < 0) {  // the table starts sounding later
    k = std::min(to, k - index);
    index = 0;
  }
  while (k < to) {
    if (index >= size) {
      if (!table.Loops) break;
      index = 0;
    }
    // A stretch that neither wraps nor ends: a straight loop.
    const std::int64_t run = std::min(to - k, size - index);
    double* l = left + (k - first);
    double* r = right + (k - first);
    const double* tl = tableLeft + index;
    const double* tr = tableRight + index;
    if (fade == 0) {
      for (std::int64_t n = 0; n < run; ++n) {
        l[n] += tl[n] * scene.LeftGain;
        r[n] += tr[n] * scene.RightGain;
      }
    } else {
      for (std::int64_t n = 0; n < run; ++n) {
        const std::int64_t step = k + n - from;
        const double weight = fade > 0 ? CrossWeight(step + (fade - 1), CrossFrames)
                                       : 1 - CrossWeight(step + (-fade - 1), CrossFrames);
        l[n] += tl[n] * scene.LeftGain * weight;
        r[n] += tr[n] * scene.RightGain * weight;
      }
    }
    k += run;
    index += run;
  }
}

void TInputSignal::RenderClean(std::int64_t first, double* left, double* right, std::size_t count) {
  std::lock_guard lock(Lock);
  std::fill(left, left + count, 0.0);
  std::fill(right, right + count, 0.0);
  Forget(first);
  const std::int64_t end = first + static_cast<std::int64_t>(count);
  for (std::size_t i = 0; i < Scenes.size(); ++i) {
    const TScene& scene = Scenes[i];
    const std::int64_t sceneEnd = i + 1 < Scenes.size() ? Scenes[i + 1].Start : end;
    const std::int64_t from = std::max(scene.Start, first);
    const std::int64_t to = std::min(sceneEnd, end);
    if (from >= to) continue;
    std::int64_t steady = from;
    if (i > 0) {
      // Within the crossing both scenes sound, weighted; the fade argument
      // carries the step at which the range begins, counted from 1.
      const std::int64_t crossEnd = std::min(scene.Start + CrossFrames, to);
      if (from < crossEnd) {
        const int step = static_cast<int>(from - scene.Start) + 1;
        Add(scene, from, crossEnd, first, left, right, step);
        Add(Scenes[i - 1], from, crossEnd, first, left, right, -step);
        steady = crossEnd;
      }
    }
    Add(scene, steady, to, first, left, right, 0);
  }
  RenderedTo = std::max(RenderedTo, end);
}

std::size_t TInputSignal::Render(std::int64_t first, std::int16_t* frames, std::size_t count) {
  Left.resize(count);
  Right.resize(count);
  RenderClean(first, Left.data(), Right.data(), count);
  if (HumPeak > 0) {
    // The phase from the card's start, so that buffers join without a step.
    const double cycle = HumFrequency / InputRate;
    for (std::size_t i = 0; i < count; ++i) {
      const double turns =
          std::fmod(static_cast<double>(first + static_cast<std::int64_t>(i)) * cycle, 1.0);
      const double angle = 2.0 * std::numbers::pi * turns;
      const double hum = HumPeak * (std::sin(angle) + 0.5 * std::sin(3.0 * angle));
      Left[i] += hum;
      Right[i] += hum;
    }
  }
  if (NoiseSigma > 0) AddGaussianNoise(Seed, NoiseSigma, first, Left.data(), Right.data(), count);
  ToSamples(Left.data(), Right.data(), frames, count);
  return count;
}
