#pragma once
// What the command line and standard input ask of one run of the meter, the
// same in the window and in the console:
//
// - every buffer the form takes is counted; --buffers N closes the meter
//   normally after the N-th, and a card that has nothing more to deliver (a
//   replay that ran out) closes it too;
// - the lines typed or piped in are the console's commands, plus two that
//   keep a script in step with the meter: `wait N` holds the next line until
//   N more buffers have been delivered, `wait-for TEXT` until the display
//   shows TEXT, and gives up after 2000 buffers with exit code 1. The next
//   line is read only when the previous command is done.
//
//   TRunControl run(*MainForm, view.Input);   // after CreateForm
//   run.BufferLimit = 80;
//   Application.Run();
//   return run.ExitCode();                    // destroy run before the forms

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MeterStep.h"
#include "form/MainForm.h"
#include "log/ReadingLog.h"
#include "platform/ui/LineInput.h"

inline constexpr std::int64_t WaitForLimit = 2000;

class TRunControl {
 public:
  // Follows the form's buffers and takes the input's lines. Messages go
  // to `out` (help) and `err` (refusals, unknown commands, a wait-for that
  // gave up).
  TRunControl(TMainForm& form, TLineInput& input, std::FILE* out = stdout, std::FILE* err = stderr);
  // Lets go of the form's buffers; the form must still exist.
  ~TRunControl();
  TRunControl(const TRunControl&) = delete;
  TRunControl& operator=(const TRunControl&) = delete;

  std::optional<std::int64_t> BufferLimit;
  // The quantity to measure, set once the window has started, before any
  // buffer (--mode); a start that failed refuses it as it refuses clicks.
  std::optional<char> StartMode;
  // A run that nobody watches (the console, or a limit of buffers) ends with
  // exit code 1 as soon as the display shows a sound-card error: a start that
  // failed, a recorder or a player that stopped. The window alone keeps
  // showing it.
  bool EndOnSoundcardError = false;
  // Where every buffer leaves a row, and the time each row carries. The log
  // command of standard input opens another or closes it.
  std::unique_ptr<TReadingLog> Log;
  std::function<std::chrono::system_clock::time_point()> LogClock = [] {
    return std::chrono::system_clock::now();
  };
  // After each buffer whose display pass ran, i.e. each reading, or whose
  // samples were left to a sweep's wave, with the step that took it.
  std::function<void(const TMeterStep& step)> OnReading;

  // 0 for a normal end, 1 when a wait-for gave up or the sound card failed.
  int ExitCode() const { return Code; }
  std::int64_t Delivered() const { return Count; }
  bool Waiting() const { return WaitUntil.has_value() || WaitingFor.has_value(); }

  // One line of standard input; true when the next may follow at once.
  bool Line(const std::string& line);

 private:
  void BufferTaken(const TMeterStep& step);
  void CheckWaits();
  void CheckSoundcard();
  void WriteLogRow(const TMeterStep& step);
  void LogCommand(std::string_view argument);
  void End(int code);

  TMainForm& Form;
  TLineInput& Input;
  std::FILE* Out;
  std::FILE* Err;
  int IdleHandler = 0;
  std::int64_t Count = 0;
  std::optional<std::int64_t> WaitUntil;
  std::optional<std::string> WaitingFor;
  std::int64_t WaitForGivesUp = 0;
  int Code = 0;
  bool FailureLogged = false;
};
