#pragma once
// The sound at the two line inputs over time. Every change of what the output
// plays or of a volume starts a new scene at a given input frame; the inputs
// cross from the old scene to the new one within a few milliseconds, as the
// circuit would settle, so a change never clicks. Then the card's own flaws:
// mains hum, seeded Gaussian noise, rounding and clipping to 16 bits.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/CaptureSource.h"
#include "platform/sound/simulated/SimOptions.h"
#include "platform/sound/simulated/SteadyState.h"

class TInputSignal final : public TFrameSource {
 public:
  explicit TInputSignal(const TSimOptions& options);

  // From input frame at on (or the last change's frame, when that is later),
  // the inputs carry table times the gains; null is silence. restart starts the
  // table from its first frame; otherwise it goes on where it is.
  void Change(std::int64_t at, std::shared_ptr<const TResponseTable> table, bool restart,
              double leftGain, double rightGain);

  std::size_t Render(std::int64_t first, std::int16_t* frames, std::size_t count) override;

  // The samples before noise and rounding, for the checks of the exact response.
  void RenderClean(std::int64_t first, double* left, double* right, std::size_t count);

  const std::int64_t CrossFrames = InputRate / 200;  // 5 ms at the card's rate

 private:
  struct TScene {
    std::int64_t Start = 0;
    std::int64_t Origin = 0;  // the input frame at which the table's first frame sounds
    std::shared_ptr<const TResponseTable> Table;
    double LeftGain = 0;
    double RightGain = 0;
  };

  void Forget(std::int64_t first);
  void Add(const TScene& scene, std::int64_t from, std::int64_t to, std::int64_t first,
           double* left, double* right, int fade) const;

  std::mutex Lock;
  std::deque<TScene> Scenes;
  std::int64_t RenderedTo = 0;
  double NoiseSigma = 0;
  double HumPeak = 0;  // counts
  double HumFrequency = 0;
  std::uint64_t Seed = 0;
  std::vector<double> Left, Right;
};
