#pragma once
// The exact steady state of the inputs while the output plays an image. The
// image repeats, so the response at each input is periodic: it is the image's
// spectrum times the circuit's complex response, cut at the inputs' Nyquist
// frequency and turned back into samples at the input rate.

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/sound/CaptureSource.h"
#include "platform/sound/simulated/ComponentText.h"
#include "platform/sound/simulated/SimOptions.h"
#include "platform/sound/simulated/WaveImage.h"

struct TImageSpectrum {
  unsigned Rate = 0;
  std::size_t PeriodFrames = 0;  // image frames per repetition, silent tail included
  std::size_t TableFrames = 0;   // input frames after which the response repeats
  std::size_t Stride = 1;        // table bins per harmonic of the image
  bool Loops = true;             // false: the table plays once, then silence
  // Harmonic m of the image (m from 0), as the coefficient of its exponential.
  std::vector<std::complex<double>> Harmonics;
};

// The sound at the inputs, in sample units (32767 at input_full_scale) with
// every volume at its full setting.
struct TResponseTable {
  std::vector<double> Left;
  std::vector<double> Right;
  bool Loops = true;
};

std::shared_ptr<const TImageSpectrum> AnalyseImage(const TWaveSamples& image, bool loop);

std::shared_ptr<const TResponseTable> RespondTo(const TImageSpectrum& image,
                                                const TSimOptions& options,
                                                const TTestPart& component);
