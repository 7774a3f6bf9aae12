#pragma once
// The log of a run: a CSV file with one row per delivered buffer, written and
// flushed line by line so that `tail -f` follows it and a crash loses at most
// the row being written. A file is made with the first row, so a run that
// never starts leaves none. A pipe, a FIFO or a terminal is a stream: never
// read, written without waiting, so a reader that is slow or gone can never
// hold up the meter or its stop signals; rows it does not take in time are
// left out and counted. A buffer that gave a reading has its value in SI
// units at full precision; any other buffer (skipped, a level search step, a
// calibration step, a warning, a sound-card error) has an empty value and
// what the display showed.
//
//   std::string error;
//   auto log = TReadingLog::Open("run.csv", error);   // null: error says why
//   log->Write(row);

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/MeterState.h"
#include "engine/MeterStep.h"

struct TLogRow {
  std::chrono::system_clock::time_point Time;
  char Mode = 0;                // 'R', 'C' or 'L'
  double Frequency = 0.0;       // Hz, the tone that plays; not a number for many at once
  double Reference = 0.0;       // ohm, the resistor the divider is read against
  std::optional<double> Value;  // ohm, farad or henry; nothing without a reading
  char Model = 0;               // 'P' or 'S'; 0 where the meter has no model
  // The part's equivalents, the value's relative uncertainty and that of Z
  // itself (of |Z| and, in radians, of the phase), where the reading has them.
  std::optional<double> Rs, Xs, Rp, Cs, Cp, Ls, Lp, D, Q, PhaseDegrees, AbsZ, Uncertainty,
      ZUncertainty;
  // The loss's own uncertainties: of Rs in ohm and of D absolute (both may be
  // near 0), of Q relative.
  std::optional<double> RsUncertainty, DUncertainty, QUncertainty;
  // While averaging, how many readings the value is the mean of.
  std::optional<int> Averaged;
  const char* Level = "";  // "ok", "low" or "overflow": the recorded drive
  bool Calibrated = false;
  std::string Display;  // what the display shows, as the console prints it
  std::string Note;     // why there is no value, where the meter says
};

class TReadingLog {
 public:
  // Opens path to append rows. A new or empty file gets the header first; a
  // file whose first line is the header is continued, and one whose first
  // line is an earlier meter's header is continued in its own columns; any
  // other file is left alone and null comes back with a one-line reason in
  // error (without the option's or the command's name, which the caller puts
  // before it).
  // A pipe or a FIFO must have its reader already.
  static std::unique_ptr<TReadingLog> Open(const std::string& path, std::string& error);

  // The log as Open leaves it: `fd` the stream's descriptor, or -1 for a file
  // made or continued at the first row (`start` is what goes before that row:
  // the header, a line's end, or nothing); `columns` how many of the leading
  // columns its rows have.
  TReadingLog(std::string path, int fd, bool sharesOutput, std::string start,
              std::size_t columns = ColumnCount());
  ~TReadingLog();
  TReadingLog(const TReadingLog&) = delete;
  TReadingLog& operator=(const TReadingLog&) = delete;

  // False when the row could not be written (a full disk, a reader that went
  // away), with the reason in Failure(); the run goes on without the log.
  bool Write(const TLogRow& row);
  const std::string& Path() const { return FilePath; }
  const std::string& Failure() const { return Reason; }
  // Rows a stream's reader did not take in time, left out whole.
  long Dropped() const { return DroppedRows; }
  // Where the closing log says how many rows it left out.
  std::FILE* Notices = stderr;

  // The first line of every new log: each column's name with its unit.
  static const std::string& Header();
  static std::size_t ColumnCount();
  // One row as it is written, without the line's end: every column, or the
  // leading ones of an older log.
  static std::string Line(const TLogRow& row);
  static std::string Line(const TLogRow& row, std::size_t columns);
  // "2026-12-15T10:20:30.123+01:00": local time, milliseconds, the offset.
  static std::string IsoTime(std::chrono::system_clock::time_point time);
  // The shortest text that reads back as the same double, in every locale.
  static std::string Number(double value);

 private:
  bool Flush();
  std::string FilePath;
  int Fd = -1;
  bool SharesOutput = false;  // standard output's own file: the display prints first
  std::string Pending;        // written but not yet taken by the stream
  long DroppedRows = 0;
  std::string Reason;
  std::size_t Columns;
};

// The meter as it stands after a buffer: the step the buffer took (its
// reading, and the level of the drive, belong only to a step whose display
// pass ran), the meter's settings, the tone that plays, the display as text
// and the player's own words for why it stopped. The time is the caller's.
TLogRow LogRowOf(const TMeterStep& step, const TMeterState& meter, double frequency,
                 std::string display, const std::string& playbackFault);
