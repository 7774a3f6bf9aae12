/*
 * Steers a run from the form's buffers, the lines typed and the idle loop. A buffer is counted,
 * offered to OnReading and logged, then the sound card, the pending waits and the limits are
 * checked, and these may end the run. A line that starts a wait returns false, which holds the
 * input until a later buffer makes CheckWaits call Resume. Other lines go to the log or to
 * RunConsoleCommand.
 */
#include "commands/RunControl.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "commands/ConsoleCommands.h"
#include "engine/DisplayText.h"
#include "platform/sound/MMSystem.h"
#include "platform/sound/TestCircuit.h"
#include "platform/ui/Application.h"
#include "platform/ui/EscapedText.h"
#include "platform/ui/TextOut.h"
#include "platform/ui/Words.h"

namespace {

// A whole number of buffers; one too large to count is as good as forever.
std::optional<std::int64_t> WaitCount(std::string_view text) {
  if (const std::optional<std::int64_t> count = ReadCount(text)) return count;
  // Digits that ReadCount did not take, such as 99999999999999999999, become the largest int64.
  // The empty test is needed because all_of is true for an empty text.
  if (!text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::numeric_limits<std::int64_t>::max();
  return std::nullopt;
}

}  // namespace

TRunControl::TRunControl(TMainForm& form, TLineInput& input, std::FILE* out, std::FILE* err)
    : Form(form), Input(input), Out(out), Err(err) {
  Form.OnBufferTaken = [this](const TMeterStep& step) { BufferTaken(step); };
  Input.OnLine = [this](const std::string& line) { return Line(line); };
  Input.OnTooLong = [this] {
    Say(Err, "a line longer than " + std::to_string(LongestLine) +
                 " bytes is refused; nothing of it was done\n");
  };
  IdleHandler = Application.AddIdleHandler([this] {
    TTestCircuitControls& card = ActiveTestCircuit();
    // The exchange empties StartMode before the sound card is tested, so the mode is tried once
    // and dropped if the start failed.
    if (const std::optional<char> mode = std::exchange(StartMode, std::nullopt);
        mode && Form.Meter().SoundcardOk && !Form.Closed())
      Form.ModeCommand(*mode);
    CheckSoundcard();
    const bool more = card.RunIdle();
    // Asked after RunIdle, so a card that runs out in this pass ends the run in the same pass.
    if (card.Finished()) End(0);
    return more;
  });
}

// The callbacks hold this object's address, so they are taken back before its members go.
TRunControl::~TRunControl() {
  Application.RemoveIdleHandler(IdleHandler);
  Input.OnLine = nullptr;
  Input.OnTooLong = nullptr;
  Form.OnBufferTaken = nullptr;
}

// Does nothing once the application is terminated, so a later normal end cannot replace an exit
// code of 1.
void TRunControl::End(int code) {
  if (Application.Terminated()) return;
  Code = code;
  Application.Terminate();
}

// Count rises first so that the waits and the limit include this buffer: with a limit of 80, the
// 80th call ends the run. The checks that can end with 1 come before those that end with 0, so a
// failure on the last buffer keeps its code.
void TRunControl::BufferTaken(const TMeterStep& step) {
  ++Count;
  if ((step.HasReading() || step.HasChannels() || step.SamplesForOthers) && OnReading)
    OnReading(step);
  WriteLogRow(step);
  CheckSoundcard();
  CheckWaits();
  if (BufferLimit && Count >= *BufferLimit) End(0);
  if (ActiveTestCircuit().Finished()) End(0);
}

void TRunControl::WriteLogRow(const TMeterStep& step) {
  // Set even when no log is open; otherwise CheckSoundcard would come back here on every idle
  // pass.
  if (!Form.Meter().SoundcardOk) FailureLogged = true;
  if (!Log) return;
  TLogRow row = LogRowOf(step, Form.Meter(), Form.ToneFrequency(),
                         DisplayLine(Form.Display).value_or(""), Form.PlaybackFaultText());
  row.Time = LogClock();
  if (!Log->Write(row)) {
    Say(Err, "log: cannot write to " + EchoedText(Log->Path(), PathEchoLimit) + ": " +
                 Log->Failure() + "; the log is closed\n");
    // Closing the log at the first failed write keeps the message from repeating with each buffer.
    Log.reset();
  }
}

void TRunControl::LogCommand(std::string_view argument) {
  if (argument.empty()) {
    Say(Err, "log: give a file name, e.g. log run.csv, or log off\n");
    return;
  }
  if (IsWord(argument, "off")) {
    Log.reset();
    return;
  }
  std::string error;
  auto log = TReadingLog::Open(std::string(argument), error);
  // The log that runs goes on when the new one cannot be had.
  if (!log) {
    Say(Err, "log: " + error + "\n");
    return;
  }
  Log = std::move(log);
}

void TRunControl::CheckSoundcard() {
  // A start that failed delivers no buffer; its words still make a row.
  if (!Form.Meter().SoundcardOk && !FailureLogged) WriteLogRow(TMeterStep{});
  if (!EndOnSoundcardError || Form.Meter().SoundcardOk || Application.Terminated()) return;
  if (!Form.PlaybackFaultText().empty())
    Say(Err, "playback stopped: " + Form.PlaybackFaultText() + "\n");
  End(1);
}

void TRunControl::CheckWaits() {
  if (WaitUntil && Count >= *WaitUntil) {
    WaitUntil.reset();
    Input.Resume();
  }
  if (!WaitingFor) return;
  // The display is tested before the limit, so a text that appears on the very last buffer still
  // counts. Giving up does not resume the input.
  if (DisplayShows(Form.Display, *WaitingFor)) {
    WaitingFor.reset();
    Input.Resume();
  } else if (Count >= WaitForGivesUp) {
    Say(Err, "wait-for: the display did not show \"" + EchoedText(*WaitingFor) + "\" within " +
                 std::to_string(WaitForLimit) + " buffers\n");
    WaitingFor.reset();
    End(1);
  }
}

bool TRunControl::Line(const std::string& line) {
  const auto [text, word, argument] = SplitLine(line);
  if (text.empty()) return true;

  if (IsWord(word, "wait")) {
    const std::optional<std::int64_t> count = WaitCount(argument);
    if (!count) {
      Say(Err, "wait: give a number of buffers, e.g. wait 10\n");
      return true;
    }
    // Returns at once, because a target equal to Count would still hold the input until the next
    // buffer.
    if (*count == 0) return true;
    // A count past any run's end waits for the end, whatever has been counted.
    WaitUntil = *count > std::numeric_limits<std::int64_t>::max() - Count
                    ? std::numeric_limits<std::int64_t>::max()
                    : Count + *count;
    return false;
  }
  if (IsWord(word, "wait-for")) {
    if (argument.empty()) {
      Say(Err, "wait-for: give the text to wait for, e.g. wait-for calibration done\n");
      return true;
    }
    WaitingFor = std::string(argument);
    WaitForGivesUp = Count + WaitForLimit;
    // A text already on the display holds nothing. Otherwise, a wait-for typed at Count 50 gives
    // up at 2050.
    if (DisplayShows(Form.Display, *WaitingFor)) {
      WaitingFor.reset();
      return true;
    }
    return false;
  }

  if (IsWord(word, "log")) {
    LogCommand(argument);
    return true;
  }

  const TConsoleReply reply = RunConsoleCommand(Form, text);
  if (!reply.Message.empty()) Say(Err, reply.Message + "\n");
  if (IsWord(word, "help") && argument.empty())
    Say(Out, "Commands, one a line:\n" + ConsoleCommandsText());
  return true;
}
