#pragma once
// The meter's one window: its controls as laid out, start-up with every sound-
// card check, the user's commands, the hover feedback, the shutdown that puts
// the card back, and the capture it owns. A model only: the views draw it, and
// tests drive it without a screen.
//
//   Application.Initialize();
//   Application.CreateForm(MainForm);   // FormCreate
//   Application.Run();                  // FormActivate, buffers, FormClose
//   Application.DestroyForms();

#include <functional>
#include <memory>
#include <optional>

#include "calibration/CalibrationFile.h"
#include "capture/UWavein.h"
#include "engine/Commands.h"
#include "engine/DisplayModel.h"
#include "engine/FrequencyChoice.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "form/BufferHandler.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "tonegen/ToneGen.h"

// The window's own colours, set by FormCreate over those of the layout.
inline constexpr TColor WindowColour = RGB(159, 175, 159);
inline constexpr TColor DisplayColour = RGB(175, 175, 191);
inline constexpr TColor DisplayTextColour = RGB(208, 0, 0);
inline constexpr TColor ButtonTextColour = RGB(80, 128, 80);
inline constexpr TColor ButtonColour = RGB(239, 239, 175);
inline constexpr TColor ButtonLitColour = RGB(255, 255, 79);

// Client heights with the diagnostics panel closed and open.
inline constexpr int ClosedClientHeight = 84;
inline constexpr int OpenClientHeight = 176;

inline constexpr const char* HelpFileName = "BRINDAVEL.hlp";

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* owner = nullptr);
  ~TMainForm() override;

  // Controls, in stacking order from bottom to top.
  TShape ResultShape{"ResultShape"};
  TLabel InfoLabel{"InfoLabel"};
  TLabel ResultLabel{"ResultLabel"};
  // Beneath the value: D, Q, ESR, phase, the uncertainty, or why no value.
  TLabel SecondaryLabel{"SecondaryLabel"};
  TShape CalShape{"CalShape"};
  TShape HelpShape{"HelpShape"};
  TLabel CalLabel{"CalLabel"};
  TLabel HelpLabel{"HelpLabel"};
  TShape KnobShape{"KnobShape"};
  TLabel RLabel{"RLabel"};
  TLabel LLabel{"LLabel"};
  TShape SelectShape{"SelectShape"};
  TLabel CLabel{"CLabel"};
  TLabel ExtraLabel{"ExtraLabel"};
  TImage OrskImage{"OrskImage"};
  TLabel Label1{"Label1"};
  TLabel Label2{"Label2"};
  TLabel Label3{"Label3"};
  TLabel Label4{"Label4"};
  TLabel Label5{"Label5"};
  TLabel Label6{"Label6"};
  TLabel SpeakerLabel{"SpeakerLabel"};
  TLabel LineLeftLabel{"LineLeftLabel"};
  TLabel LineRightLabel{"LineRightLabel"};
  TLabel DiagnosticsLabel{"DiagnosticsLabel"};
  TShape LevelShape{"LevelShape"};
  TLabel LevelLabel{"LevelLabel"};
  TShape FreqShape{"FreqShape"};
  TLabel FreqLabel{"FreqLabel"};
  TProgressBar ProgressBar{"ProgressBar"};
  TLabel ReferenceLabel{"ReferenceLabel"};          // diagnostics: the reference resistor
  TLabel TestFrequencyLabel{"TestFrequencyLabel"};  // diagnostics: the tone measured at

  // Made with the window from its stored settings.
  TToneGen ToneGen{this};
  // The recorder; null while there is none.
  std::unique_ptr<TWaveIn> WaveIn;

  // What the engine wants the controls it drives to show. The engine writes
  // it; ShowDisplay copies it into the controls after each step, and whoever
  // follows the meter reads it here, never from the controls.
  TDisplayModel Display;
  void ShowDisplay();

  // Told after each buffer message the window handled, with what the buffer
  // showed; a run's control counts buffers and readings by it.
  std::function<void(const TMeterStep&)> OnBufferTaken;

  // The meter's state as the engine keeps it, to read; only the engine's
  // commands change it.
  const TMeterState& Meter() const { return MeterState; }
  // The frequency the tone generator plays, Hz.
  int ToneFrequency() const { return ReadTone(ToneGen).Frequency; }
  // Frames a second of the tone it plays.
  int PlaybackRate() const { return ::PlaybackRate(ToneGen); }

  // Start-up.
  void FormCreate();
  void FormActivate();
  void ShowSoundcardError(const std::string& cause);

  // Capture control.
  bool OpenCapture(std::int32_t SampleRate, std::int32_t BufferBytes);
  bool StartCapture();
  void CloseCapture();
  void BufferFull(const TMessage& Message);

  // Commands.
  void CalLabelClick();
  // Gives up the calibration that runs, keeping the one before; false when
  // none runs.
  bool CancelCalibration();
  void RLabelClick();
  void CLabelClick();
  void LLabelClick();
  void LevelLabelClick();
  void FreqLabelClick();
  void HelpLabelClick();
  void OrskImageDblClick();
  // R, C or L, as the letter's click; any other letter does nothing.
  void ModeCommand(char mode);
  // A click on the display panel: relative on or off. False when it cannot be
  // taken now (no value shown, or the display is held).
  bool ResultShapeClick();
  void HoldCommand();
  void ModelCommand(char model);
  // Averaging: AverageOff, AverageAuto or a count of readings.
  void AverageCommand(int setting);
  // The test frequency while measuring; false, with nothing changed, while a
  // calibration runs or after the sound card failed.
  bool TestFrequencyCommand(const TFrequencyChoice& choice);
  // The reference resistor, ohm; false, with nothing changed, for a value no
  // resistor has.
  bool ReferenceCommand(double ohms, double tolerance = DefaultReferenceTolerance);
  void EstimatorCommand(TEstimator estimator);
  // An engine command from outside the window (a sweep moving the tone),
  // carried out as the window's own commands are.
  void Command(const TMeterCommand& command);

  // Hover feedback.
  void FormMouseMove(int X, int Y);
  void CalLabelMouseMove(int X, int Y);
  void HelpLabelMouseMove(int X, int Y);
  void LevelLabelMouseMove(int X, int Y);
  void FreqLabelMouseMove(int X, int Y);
  void RLabelMouseMove(int X, int Y);
  void CLabelMouseMove(int X, int Y);
  void LLabelMouseMove(int X, int Y);

  // Shutdown.
  void FormClose(TCloseAction& Action);

  // What start-up did to the machine, for shutdown to undo.
  bool MixerSaved() const { return MixerStateSaved; }
  bool MeasuringStarted() const { return Measuring; }
  // How the close saved the calibration: nothing when no save was due (the
  // run left it as it found it), else saved, another meter's newer file kept,
  // or failed (said on standard error).
  std::optional<CalibrationFile::TSaveResult> CalibrationSaveResult() const {
    return CalibrationSave;
  }
  // False once closing could not save the calibration it had to keep (a newer
  // file another meter saved is kept by design, not a failure).
  bool CalibrationSaved() const {
    return CalibrationSave != CalibrationFile::TSaveResult::srFailed;
  }

  // The card's own words for why the tone stopped, once the display says
  // "playback stopped"; empty before.
  const std::string& PlaybackFaultText() const { return PlaybackFault; }

 private:
  static void SetFontColour(TLabel& label, TColor colour);
  void LayOut();
  void WireEvents();
  void ApplyColours();

  // What the engine left for the window's own parts after a command.
  void Apply(const TMeterStep& step);
  // The reference and the test frequency in the diagnostics panel, which a
  // command or an automatic choice of frequency may have changed.
  void ShowTestSettings();
  double ShownReference = 0.0;  // ohm; none is 0
  int ShownFrequency = -1;      // Hz; 0 while none is shown
  TToneReading Tone() const;

  void LightShape(TShape& shape);
  void ResetShape(TShape& shape);
  void LightLetter(TLabel& letter);
  void ResetLetter(TLabel& letter);
  void ResetLetters();
  void ResetButtons();

  // The recorder stopped itself on an error while the meter ran.
  void RecordingStopped();
  // The tone that should sound does not: the player refused it or stopped.
  bool PlaybackFailed();
  void PlaybackStopped();

  void LoadCalibration();
  void SaveCalibration();
  void RestoreMixerState();

  // What ShowDisplay last wrote to the controls; nothing before the first time.
  std::optional<TDisplayModel> Shown;

  bool MixerStateSaved = false;
  bool Measuring = false;
  std::string PlaybackFault;
  // The file as start-up found it and the calibration it gave; a save is due
  // only for values that differ, and only over that same file.
  CalibrationOnDisk CalibrationFound;
  std::optional<TCalibrationSet> CalibrationLoaded;
  std::optional<CalibrationFile::TSaveResult> CalibrationSave;
};

// The program's one window, set by Application.CreateForm.
extern TMainForm* MainForm;

// The reference resistor as the diagnostics panel shows it: "Rref 10 kOhm".
std::string ReferenceText(double ohms);

// The decimal separator the calibration file uses: that of the program's
// regional settings, or a full stop where they give none of one byte.
char CalibrationSeparator();
