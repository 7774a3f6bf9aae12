#pragma once
// TToneGen: the test tone of the meter and a small signal generator. It
// synthesises its signal into an in-memory RIFF/WAVE image, plays that image
// through the sound player and sets the output device's volume, which is the
// instrument's output level.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/MMSystem.h"
#include "platform/ui/Component.h"
#include "tonegen/Envelope.h"
#include "tonegen/Partials.h"
#include "tonegen/SetterProperty.h"
#include "tonegen/Synthesis.h"
#include "tonegen/ToneTypes.h"
#include "tonegen/WaveImage.h"

// Ranges of the clamped properties.
inline constexpr std::int16_t MinFrequency = 20;
inline constexpr std::int16_t MaxFrequency = 20000;
inline constexpr std::int16_t MinDuration = 10;
inline constexpr std::int16_t MaxDuration = 32767;

class TToneGen : public TComponent {
  // Setters come first: the properties below name them.
  void SetFrequency(std::int16_t value);
  void SetDuration(std::int16_t value);
  void SetWaveform(TTGWave value);
  void SetAttack(std::int16_t value);
  void SetHold(std::int16_t value);
  void SetDecay(std::int16_t value);
  void SetSustain(std::int16_t value);
  void SetRelease(std::int16_t value);
  void SetAsync(bool value);
  void SetLoop(bool value);
  void SetResolution(TTGResolution value);
  void SetQuality(TTGQuality value);
  void SetLeftVolume(std::int16_t value);
  void SetRightVolume(std::int16_t value);
  void SetStereo(bool value);
  void SetAMLevel(TTGAMLevel value);
  void SetAMAmplitude(std::int16_t value);
  void SetAMWaveform(TTGWave value);
  void SetAMFrequency(float value);
  void SetAMUseMultiplier(bool value);

  template <typename T, void (TToneGen::*Setter)(T)>
  using Property = TSetterProperty<TToneGen, T, Setter>;

 public:
  explicit TToneGen(TComponent* owner = nullptr);
  ~TToneGen() override;

  // Published, in the order they are stored and read.
  Property<std::int16_t, &TToneGen::SetFrequency> Frequency{*this, 440};
  Property<std::int16_t, &TToneGen::SetDuration> Duration{*this, 100};
  Property<TTGWave, &TToneGen::SetWaveform> Waveform{*this, tgSine};
  Property<std::int16_t, &TToneGen::SetAttack> Attack{*this, 10};
  Property<std::int16_t, &TToneGen::SetHold> Hold{*this, 5};
  Property<std::int16_t, &TToneGen::SetDecay> Decay{*this, 20};
  Property<std::int16_t, &TToneGen::SetSustain> Sustain{*this, 50};
  Property<std::int16_t, &TToneGen::SetRelease> Release{*this, 30};
  Property<bool, &TToneGen::SetAsync> Async{*this, true};
  Property<bool, &TToneGen::SetLoop> Loop{*this, false};
  Property<TTGResolution, &TToneGen::SetResolution> Resolution{*this, tg16Bit};
  Property<TTGQuality, &TToneGen::SetQuality> Quality{*this, tgHiQ};
  Property<std::int16_t, &TToneGen::SetLeftVolume> LeftVolume{*this, 100};
  Property<std::int16_t, &TToneGen::SetRightVolume> RightVolume{*this, 100};
  Property<bool, &TToneGen::SetStereo> Stereo{*this, false};
  Property<TTGAMLevel, &TToneGen::SetAMLevel> AMLevel{*this, tgAMLevel1};
  Property<std::int16_t, &TToneGen::SetAMAmplitude> AMAmplitude{*this, 0};
  Property<TTGWave, &TToneGen::SetAMWaveform> AMWaveform{*this, tgSine};
  Property<float, &TToneGen::SetAMFrequency> AMFrequency{*this, 0.5f};
  Property<bool, &TToneGen::SetAMUseMultiplier> AMUseMultiplier{*this, true};

  // Playback of the image.
  void Play();
  void PlayADSR();
  void Stop();
  // Sets the device volume from LeftVolume and RightVolume now, whatever plays.
  void PresetVolume();
  // Build the image whatever the stale flags say; false when its memory
  // cannot be obtained.
  bool Prepare();
  bool PrepareADSR();

  // The main sine with exact phase (SynthesiseExactSine) instead of the
  // layered periods: the meter's tone at frequencies of its own choosing.
  // At a whole Frequency the image keeps its Duration (whole seconds hold
  // whole periods); a fraction of a hertz, given here, makes the image the
  // shortest loop that holds it (at most LongestExactLoop frames), and
  // Frequency its nearest whole number; so does any above MaxFrequency, with
  // Frequency at MaxFrequency. 0 goes back to Frequency alone.
  void SetExactPhase(bool on);
  bool ExactPhase() const { return FExactPhase; }
  void SetExactHertz(double hertz);
  // A loop given sample by sample (SynthesiseWave) instead of the main sine,
  // at its level: many tones at once. The image is the wave's length. Empty
  // goes back to the sine.
  void SetLoopWave(std::vector<double> wave);
  bool PlaysLoopWave() const { return !FLoopWave.empty(); }
  // The frequency the image plays at: the loop's when exact, else Frequency.
  double PlayedHertz() const;
  static constexpr std::int64_t LongestExactLoop = std::int64_t{1} << 21;

  // The partial tables.
  void ResetAM();
  void SetAMParameter(TTGAMLevel level, std::int16_t amplitude, float frequency, TTGWave waveform);

  // Byte 0 of the image, or null when there is none. Valid until the next
  // build or the component's end; the lengths are in the header.
  const std::uint8_t* GetDataBuffer() const { return Image.get(); }
  // Writes the whole image (header, data and padding) to a new file; an old
  // one of that name is replaced only by a complete image (ExportWriter.h).
  bool ExportFile(const std::string& FileName);
  // The same, saying why in a few words when it fails.
  bool ExportFile(const std::string& FileName, std::string& Error);

  // Note names; 0 when the text names no note, and then nothing changes.
  std::int32_t SetNote(std::string_view note);
  float SetAMNote(TTGAMLevel level, std::string_view note);

  // State for those who watch the component (the tool, the tests).
  bool WaveStale() const { return FWaveStale; }
  bool EnvelopeStale() const { return FEnvelopeStale; }
  bool PlainStale() const { return FPlainStale; }
  bool Idle() const { return FIdle; }
  // The last Play or PlayADSR started no sound: there was no image, or the
  // sound player refused it. Until the next Play or Stop.
  bool PlayRefused() const { return FPlayRefused; }
  std::int32_t ImageSize() const { return FImageSize; }
  DWORD DeviceId() const { return FDeviceId; }
  std::int32_t NoteOctave() const { return FNoteOctave; }
  const TAMTables& AMTables() const { return Tables; }

  // Shared by all instances.
  static std::int32_t InstanceCount() { return FInstanceCount; }
  static DWORD SavedDeviceVolume() { return FSavedDeviceVolume; }

  // Where image memory comes from; returns the allocator it replaces.
  static TImageAllocator SetImageAllocator(TImageAllocator allocator);

 protected:
  void DeclareProperties(TPropertyList& List) override;
  void DefineProperties(TFiler& Filer) override;

 private:
  std::int16_t CheckRange(std::int16_t Low, std::int16_t High, std::int16_t Value) const;
  std::int16_t CheckPercent(std::int16_t Value) const { return CheckRange(0, 100, Value); }
  void ShowRangeMessage(std::int32_t Low, std::int32_t High) const;
  void ApplyVolume();
  std::optional<DWORD> ReadDeviceVolume();

  bool BuildImage(bool WithEnvelope);
  void ReleaseImage();
  void StartPlayback();
  void PlayImage(bool WithEnvelope);
  TLayer MainLayer() const;
  TLayer PartialLayer(int level) const;
  void ApplyEnvelope(std::uint8_t* samples, std::int64_t D, bool stereo);

  bool FWaveStale = true;
  bool FEnvelopeStale = true;
  bool FPlainStale = true;
  bool FIdle = true;
  bool FPlayRefused = false;
  bool FExactPhase = false;
  double FExactHertz = 0.0;
  std::vector<double> FLoopWave;
  TExactLoop ExactLoop() const;
  std::unique_ptr<std::uint8_t[]> Image;
  std::int32_t FImageSize = 0;
  DWORD FDeviceId = 0;
  std::int32_t FNoteOctave = 4;
  TAMTables Tables;
  TNoiseGenerator Noise;

  static std::int32_t FInstanceCount;
  static DWORD FSavedDeviceVolume;
  // False when the device volume could not be read at the first creation:
  // the last destruction then leaves the device alone.
  static bool SavedDeviceVolumeKnown;
  static TImageAllocator Allocator;
};
