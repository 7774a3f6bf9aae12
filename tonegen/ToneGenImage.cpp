// The wave image of TToneGen: building it, playing it, handing it out.

#include <cstring>

#include "tonegen/ExportWriter.h"
#include "tonegen/ToneGen.h"

// The main tone takes what the partials leave of 100: amplitudes that add up to 30 give it a share
// of 70.
TLayer TToneGen::MainLayer() const { return {100 - Tables.AmplitudeSum(), Frequency, Waveform}; }

TLayer TToneGen::PartialLayer(int level) const {
  bool outOfRange = false;
  // The frequency comes first, so that even a silent level shows the range
  // message in a designer.
  const std::int32_t f =
      PartialFrequency(Tables.Frequencies[level], Frequency, AMUseMultiplier, outOfRange);
  if (outOfRange && Designing()) ShowRangeMessage(MinFrequency, MaxFrequency);
  return {PartialShare(Tables, level), f, Tables.Waveforms[level]};
}

void TToneGen::ReleaseImage() {
  Image.reset();
  FImageSize = 0;
}

bool TToneGen::BuildImage(bool WithEnvelope) {
  Noise.Reset();
  const TWaveFormat format = WaveFormatOf(Resolution, Quality, Stereo);
  const bool exact = FExactPhase && Waveform == tgSine;
  const TExactLoop loop = exact ? ExactLoop() : TExactLoop{};
  // The length comes from the loop wave if there is one, then from a whole exact loop, otherwise
  // from Duration: 100 ms at 44100 frames per second is 4410 frames, or 17640 bytes in 16-bit
  // stereo.
  const std::int64_t N = !FLoopWave.empty() ? static_cast<std::int64_t>(FLoopWave.size())
                         : exact && FExactHertz > 0.0 && loop.Frames > 0
                             ? loop.Frames
                             : FrameCount(Duration, format.SampleRate());
  const std::int64_t D = N * format.FrameSize();

  std::uint8_t header[WaveHeaderSize];
  WriteWaveHeader(format.Stereo, format.Is16Bit, format.HighQuality, header,
                  static_cast<std::uint32_t>(D));

  // The player may be reading the old image: halt it before letting go.
  PlaySoundA(nullptr, 0, 0);
  ReleaseImage();

  const auto size = static_cast<std::size_t>(D) + WaveHeaderSize + WavePaddingSize;
  std::unique_ptr<std::uint8_t[]> image = Allocator(size);
  // The old image is already gone here, so a failed build leaves no image and a size of 0, with
  // the stale flags as they were.
  if (!image) return false;
  Image = std::move(image);
  FImageSize = static_cast<std::int32_t>(size);
  // The bias is silence, 0 for 16-bit and 128 for 8-bit samples. It fills the whole block, so the
  // header has to be copied in afterwards.
  std::memset(Image.get(), format.Bias(), size);
  std::memcpy(Image.get(), header, WaveHeaderSize);

  std::uint8_t* samples = Image.get() + WaveHeaderSize;
  if (!FLoopWave.empty())
    SynthesiseWave(samples, N, format, MainLayer(), FLoopWave);
  else if (exact)
    SynthesiseExactSine(samples, N, format, MainLayer(), loop);
  else
    SynthesiseLayer(samples, N, format, MainLayer(), Noise);
  for (int level = 0; level < AMLevelCount; ++level) {
    SynthesiseLayer(samples, N, format, PartialLayer(level), Noise);
  }

  // So far the image is the plain signal. ApplyEnvelope works on these same samples and turns both
  // flags round, so a plain sound after it needs a new build.
  FEnvelopeStale = true;
  FWaveStale = false;
  FPlainStale = false;
  if (WithEnvelope) ApplyEnvelope(samples, D, format.Stereo);
  return true;
}

void TToneGen::ApplyEnvelope(std::uint8_t* samples, std::int64_t D, bool stereo) {
  const TEnvelopeShares shares{Attack, Hold, Decay, Sustain, Release};
  ::ApplyEnvelope(samples, D, stereo, Resolution == tg16Bit, shares);
  FEnvelopeStale = false;
  FWaveStale = false;
  FPlainStale = true;
}

// ---- playback ----

void TToneGen::StartPlayback() {
  Stop();
  ApplyVolume();
  DWORD flags = SND_MEMORY;
  // PlaySoundA repeats a sound only together with SND_ASYNC, so Loop brings that flag whatever
  // Async says.
  if (Loop) {
    flags |= SND_LOOP | SND_ASYNC;
  } else if (Async) {
    flags |= SND_ASYNC;
  }
  // A null pointer would tell PlaySoundA to stop, not to play, so a missing image is caught first
  // and counts as refused. PlayImage relies on this after a failed build.
  FPlayRefused = !Image || !PlaySoundA(reinterpret_cast<const char*>(Image.get()), 0, flags);
}

void TToneGen::PlayImage(bool WithEnvelope) {
  // Playing the same kind again reuses the image; going from plain to enveloped or back rebuilds
  // it.
  const bool stale = FWaveStale || (WithEnvelope ? FEnvelopeStale : FPlainStale);
  if (stale) BuildImage(WithEnvelope);
  FIdle = false;
  StartPlayback();
  // A synchronous sound has ended by now; an asynchronous one is never seen
  // to end, so the component stays busy until Stop.
  FIdle = !(Async || Loop);
}

void TToneGen::Play() { PlayImage(false); }

void TToneGen::PlayADSR() { PlayImage(true); }

void TToneGen::Stop() {
  PlaySoundA(nullptr, 0, 0);
  FIdle = true;
  FPlayRefused = false;
}

bool TToneGen::Prepare() {
  ApplyVolume();
  return BuildImage(false);
}

bool TToneGen::PrepareADSR() {
  ApplyVolume();
  return BuildImage(true);
}

// ---- export ----

bool TToneGen::ExportFile(const std::string& FileName) {
  std::string error;
  return ExportFile(FileName, error);
}

// Writes the image as last built; settings changed since then show up only after another build,
// such as by Prepare.
bool TToneGen::ExportFile(const std::string& FileName, std::string& Error) {
  if (!Image) {
    Error = "there is no signal to write";
    return false;
  }
  return WriteExport(FileName, {Image.get(), static_cast<std::size_t>(FImageSize)}, Error);
}
