#pragma once
// The engine with the window's real sound components on the scripted card:
// recorded buffers travel as MM_WIM_DATA through the message queue to the
// buffer handler, which hands them back to a recorder whose ring is four
// buffers deep, and the tone generator's calls reach the card's record.

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "EngineTestSupport.h"
#include "capture/UWavein.h"
#include "form/BufferHandler.h"
#include "platform/ui/Messages.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"
#include "tonegen/ToneGen.h"

class TMeterRig {
 public:
  TMeterRig() {
    auto card = std::make_unique<ScriptedSoundSystem>();
    Card = card.get();
    SetActiveSoundSystem(std::move(card));
    Window = MessageQueue::RegisterWindow([this](const TMessage& m) {
      if (m.Msg != MM_WIM_DATA) return;
      if (BeforeHandler) BeforeHandler();
      LastStep = Take ? HandOnBuffer(m, WaveIn.get(), Take)
                      : HandleBufferFull(m, *State, Display, *ToneGen, WaveIn.get());
    });
    ToneGen = std::make_unique<TToneGen>();
    ToneGen->Loop = true;
    ToneGen->Frequency = State->LowFrequency;
    ToneGen->LeftVolume = 64;
    ToneGen->RightVolume = 0;
    ToneGen->Play();
    WaveIn = std::make_unique<TWaveIn>(Window, State->BufferBytes, 4);
    WaveIn->Format.nChannels = 2;
    WaveIn->Format.nSamplesPerSec = 44100;
    WaveIn->Format.nBlockAlign = 4;
    WaveIn->Format.nAvgBytesPerSec = 176400;
    OpenedOk = WaveIn->Open() && WaveIn->Start();
  }
  ~TMeterRig() {
    WaveIn.reset();
    Drain();
    ToneGen.reset();
    MessageQueue::UnregisterWindow(Window);
    SetActiveSoundSystem(nullptr);
  }
  TMeterRig(const TMeterRig&) = delete;
  TMeterRig& operator=(const TMeterRig&) = delete;

  // Records one buffer of the given frames and lets the window handle it.
  // False when the card had no buffer queued to record into.
  bool Record(const TBuffer& buffer) {
    std::vector<std::int16_t> samples(buffer.size() / 2);
    std::memcpy(samples.data(), buffer.data(), samples.size() * 2);
    Card->FeedSamples(samples);
    if (!Card->DeliverNext()) return false;
    Drain();
    return true;
  }
  static void Drain() {
    while (MessageQueue::DispatchOne()) {
    }
  }
  std::size_t HandedBack() const { return Card->CallsNamed("waveInAddBuffer").size(); }
  // What a command left for the tone generator, carried out as the window does.
  void Apply(const TMeterStep& step) { ApplyToneChange(*ToneGen, step.Tone); }

  ScriptedSoundSystem* Card = nullptr;
  std::unique_ptr<TMeterState> State = StartedMeterState();
  TDisplayModel Display;
  std::unique_ptr<TToneGen> ToneGen;
  std::unique_ptr<TWaveIn> WaveIn;
  HWND Window = 0;
  bool OpenedOk = false;
  std::function<void()> BeforeHandler;
  // In place of the meter's own analysis, when set.
  std::function<TMeterStep(const char* data, long bytes)> Take;
  TMeterStep LastStep;  // what the last buffer handled showed
};
