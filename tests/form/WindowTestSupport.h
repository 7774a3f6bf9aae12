#pragma once
// What the window's tests share: a fixture that runs each test in a directory
// of its own (the calibration file lives in the current one), on a sound card
// of the test's choosing, with a help engine that keeps its requests, and that
// puts back every global it touched: the active card, MeterState, the saved
// mixer state, the application and its forms, the help engine, the locale.

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture/SoundcardUnit.h"
#include "engine/Fourier.h"
#include "engine/MeterState.h"
#include "form/MainForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/Messages.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace wintest {

namespace fs = std::filesystem;

inline constexpr DWORD Speakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
inline constexpr DWORD Microphone = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
inline constexpr DWORD LineIn = MIXERLINE_COMPONENTTYPE_SRC_LINE;
inline constexpr DWORD WaveOutLine = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
inline constexpr DWORD MuteOn = 0xFFFFFFFFu;

inline constexpr const char* CommaLocale = "de_DE.UTF-8";

// Back to the zeros of program start, without 4 MB on the stack.
inline void ZeroMeterState() {
  static const auto zero = std::make_unique<TMeterState>();
  MeterState = *zero;
}

// What a command or a mouse move may change, to show that one changed nothing.
struct TFormSnapshot {
  std::vector<std::string> Captions;
  std::vector<bool> Visible;
  std::vector<TColor> Colours;
  int DotLeft = 0, DotTop = 0, ClientHeight = 0, Progress = 0;
  bool ResultShown = false, Calibrated = false, DiagnosticsOpen = false, FixedLevelMode = false,
       AutoLevelActive = false;
  int CalPhase = 0, AutoLevelStep = 0, ProgressCount = 0, DisplayCount = 0, Mode = 0,
      SkipBuffers = 0, CycleCount = 0;
  double ProgressScale = 0;
  int Frequency = 0, LeftVolume = 0;
  std::size_t CardCalls = 0;
  bool operator==(const TFormSnapshot&) const = default;
};

inline TFormSnapshot Snapshot(const TMainForm& form, const ScriptedSoundSystem* card) {
  TFormSnapshot s;
  for (const TControl* c : form.Controls()) {
    s.Visible.push_back(c->Visible());
    if (const auto* label = dynamic_cast<const TLabel*>(c)) {
      s.Captions.push_back(label->Caption());
      s.Colours.push_back(label->Font->Color);
    } else if (const auto* shape = dynamic_cast<const TShape*>(c)) {
      s.Colours.push_back(shape->BrushColor());
    }
  }
  s.DotLeft = form.SelectShape.Left();
  s.DotTop = form.SelectShape.Top();
  s.ClientHeight = form.ClientHeight();
  s.Progress = form.ProgressBar.Position();
  const TMeterState& m = MeterState;
  s.ResultShown = m.ResultShown;
  s.Calibrated = m.Calibrated;
  s.DiagnosticsOpen = m.DiagnosticsOpen;
  s.FixedLevelMode = m.FixedLevelMode;
  s.AutoLevelActive = m.AutoLevelActive;
  s.CalPhase = m.CalPhase;
  s.AutoLevelStep = m.AutoLevelStep;
  s.ProgressCount = m.ProgressCount;
  s.DisplayCount = m.DisplayCount;
  s.Mode = m.Mode;
  s.SkipBuffers = m.SkipBuffers;
  s.CycleCount = m.CycleCount;
  s.ProgressScale = m.ProgressScale;
  s.Frequency = form.ToneGen.Frequency();
  s.LeftVolume = form.ToneGen.LeftVolume();
  s.CardCalls = card ? card->Calls().size() : 0;
  return s;
}

struct THelpRequest {
  HWND Window;
  std::string File;
  UINT Command;
  std::string Macro;  // for HELP_COMMAND
};

class WindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    PreviousDirectory = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "brindavel-window-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Directory = pattern;
    fs::current_path(Directory);
    PreviousLocale = std::setlocale(LC_NUMERIC, nullptr);

    ZeroMeterState();
    SavedDestinations = {};
    SavedSources = {};
    StereoVolumeOk = false;
    PreviousHelp =
        SetHelpEngine([this](HWND w, const std::string& file, UINT command, std::uintptr_t data) {
          THelpRequest r{w, file, command, {}};
          if (command == HELP_COMMAND && data != 0) r.Macro = reinterpret_cast<const char*>(data);
          HelpRequests.push_back(r);
          return HelpAnswers;
        });
    UseScriptedCard();
  }

  void TearDown() override {
    Application.DestroyForms();
    MainForm = nullptr;
    Drain();
    Application.HelpFile.clear();
    SetHelpEngine(PreviousHelp);
    if (CardSwapped) SetActiveSoundSystem(std::move(PreviousCard));
    Card = nullptr;
    ZeroMeterState();
    SavedDestinations = {};
    SavedSources = {};
    StereoVolumeOk = false;
    Fourier::FreeFFTWork();
    std::setlocale(LC_NUMERIC, PreviousLocale.c_str());
    fs::current_path(PreviousDirectory);
    fs::remove_all(Directory);
  }

  // A fresh scripted card without lines; the previous one is put back at the end.
  ScriptedSoundSystem& UseScriptedCard() {
    auto card = std::make_unique<ScriptedSoundSystem>();
    Card = card.get();
    UseCard(std::move(card));
    return *Card;
  }
  void UseCard(std::unique_ptr<SoundSystem> card) {
    auto previous = SetActiveSoundSystem(std::move(card));
    if (!CardSwapped) PreviousCard = std::move(previous);
    CardSwapped = true;
  }
  void UseCard(std::unique_ptr<TSoundCard> card) {
    UseCard(std::make_unique<TCardSystem>(std::move(card)));
  }

  // A card with all four lines, each set to a state start-up must change and
  // shutdown put back.
  void AddGoodLines() {
    SpeakersLine =
        Card->AddLine({.ComponentType = Speakers, .Mute = MuteOn, .Volume = {30000, 31000}});
    MicrophoneLine =
        Card->AddLine({.ComponentType = Microphone, .Mute = 0, .Volume = {20000, 21000}});
    LineInLine = Card->AddLine({.ComponentType = LineIn, .Mute = MuteOn, .Volume = {1000, 2000}});
    WaveOutLineId =
        Card->AddLine({.ComponentType = WaveOutLine, .Mute = MuteOn, .Volume = {40000, 41000}});
  }

  TMainForm& Create() {
    Application.CreateForm(MainForm);
    return *MainForm;
  }
  // Created, shown and activated, as the program's loop does before its first message.
  TMainForm& Start() {
    TMainForm& form = Create();
    form.Show();
    form.Activate();
    return form;
  }

  static void Drain() {
    while (MessageQueue::DispatchOne()) {
    }
  }
  // The scripted card records one buffer of what was fed (silence otherwise)
  // and the window handles it.
  bool Deliver(unsigned count = 1) {
    for (unsigned i = 0; i < count; ++i) {
      if (!Card->DeliverNext()) return false;
      Application.ProcessMessages();
    }
    return true;
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::vector<std::string> DirectoryEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    return names;
  }

  // As if the buffer handler had just shown a reading.
  static void ShowAReading(TMainForm& form) {
    MeterState.ResultShown = true;
    form.Display.InfoLabel.Visible = false;
    form.Display.ExtraLabel.Visible = false;
    form.Display.ResultLabel.Visible = true;
    form.Display.ResultLabel.Caption = "100 nF";
    form.Display.CalLabel.Visible = true;
    form.ShowDisplay();
  }

  ScriptedSoundSystem* Card = nullptr;
  DWORD SpeakersLine = 0, MicrophoneLine = 0, LineInLine = 0, WaveOutLineId = 0;
  std::vector<THelpRequest> HelpRequests;
  bool HelpAnswers = true;

 private:
  fs::path PreviousDirectory, Directory;
  std::string PreviousLocale;
  THelpEngine PreviousHelp;
  std::unique_ptr<SoundSystem> PreviousCard;
  bool CardSwapped = false;
};

// Whether the locale with a comma for a decimal separator exists here.
inline bool CommaLocaleAvailable() {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const bool ok = std::setlocale(LC_NUMERIC, CommaLocale) != nullptr;
  std::setlocale(LC_NUMERIC, saved.c_str());
  return ok;
}

}  // namespace wintest
