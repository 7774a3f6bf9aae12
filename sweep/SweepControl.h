#pragma once
// A sweep on the running meter: started by --sweep or the sweep command, fed
// by the meter's readings, stopped by the stop command, Escape, or the end of
// the run (Ctrl+C, quit). Whichever way it ends, the points measured so far are
// written as CSV with a .zma and the PNG and SVG plots beside it, and the summary is
// printed.
//
//   TSweepControl sweep({state, command, closed});
//   sweep.Output = "speaker.csv";
//   sweep.Start(range);                // or Request(range) before the meter runs
//   ... sweep.Reading(step) after each reading ...
//   sweep.Stop();                      // at the end of the run: kept and written

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Commands.h"
#include "engine/MeterState.h"
#include "engine/MeterStep.h"
#include "sweep/DriverMethod.h"
#include "sweep/ModelFit.h"
#include "sweep/Multitone.h"
#include "sweep/SweepRun.h"

// Blocks of one second a multitone sweep takes at most, after the one it lets
// pass: then it ends with what it has, and says which points fell short.
inline constexpr int MultitoneBlockLimit = 12;

// Where a sweep is written: the CSV the user named, the curve for design
// programs and the plots beside it.
struct TSweepFiles {
  std::string Csv, Zma, Png, Svg;
};

// The files for "name.csv"; nothing, with `error` set, for a name that does
// not end in .csv.
std::optional<TSweepFiles> SweepFilesFor(const std::string& csv, std::string& error);

// The files of the n-th sweep of a run (from 1) that writes to `csv`: the
// name itself for the first, then "name-2.csv" and on, so that a second sweep
// does not overwrite the first.
std::string NumberedSweepFile(const std::string& csv, int n);

struct TSweepReport;

// What a sweep asks of the meter it runs on, lent by the meter's owner: its
// state, to judge whether it measures and how low it can go; a way to run an
// engine command (moving the tone, showing the sweep's progress) as the
// owner runs its own; and whether the meter has closed or the run is ending
// (either keeps its tone as it is).
struct TSweepMeter {
  std::function<const TMeterState&()> State;
  std::function<void(const TMeterCommand&)> Command;
  std::function<bool()> Closed;
  // Frames a second of the sound the meter plays, for a wave of many tones;
  // the rate it records at without it.
  std::function<int()> PlaybackRate = nullptr;
};

class TSweepControl {
 public:
  explicit TSweepControl(TSweepMeter meter, std::FILE* out = stdout, std::FILE* err = stderr);
  ~TSweepControl();
  TSweepControl(const TSweepControl&) = delete;
  TSweepControl& operator=(const TSweepControl&) = delete;

  // How each sweep measures its points: one frequency after another, or
  // many at once (those that share a hertz with another after them, one by one).
  TSweepMethod Method = TSweepMethod::smStepped;
  // The CSV to write; without it each sweep gets a name of its own with the
  // time it began, in the current directory.
  std::optional<std::string> Output;
  // The model each sweep's points are fitted to once it ends; none without.
  std::optional<TFitChoice> Fit;
  // The free-air sweep and the method that gives the driver's mechanics from
  // it and each sweep; none without. Without its free-air curve, the run's
  // first sweep gives it, and the meter asks for the mass or box.
  std::optional<TDriverMethod> Driver;
  // The part's name for the plot's title; the fitted model's without it.
  std::string Name;
  // The plot once it is written (the window shows it).
  std::function<void(const std::string& png)> ShowPlot;
  // As a sweep goes, for a view that draws it: its start with the range
  // measured and the CSV it goes to, each point as it is measured, and its
  // end with the summary printed and the files written.
  std::function<void(const TSweepRange& range, const std::string& csv)> OnStarted;
  std::function<void(const TSweepPoint& point)> OnPoint;
  std::function<void(const std::vector<std::string>& summary,
                     const std::vector<std::string>& files)>
      OnFinished;
  // The fit command's lines once it has fitted the last sweep, for a view
  // that shows them where no terminal does.
  std::function<void(const std::vector<std::string>& lines)> OnFitted;
  // A sweep has ended, or one asked for by Request could not start; `failed`
  // when it could not start or its files could not be written.
  std::function<void(bool failed)> OnEnded;

  bool Running() const { return Run != nullptr; }
  // The free-air sweep has ended and the meter asked for the second.
  bool AwaitsSecondSweep() const { return !Ask.empty() && !Busy(); }
  // Running, or asked for and waiting for the meter to measure.
  bool Busy() const { return Run != nullptr || Pending.has_value(); }
  // Starts a sweep now; false with one line for the user when it cannot.
  bool Start(const TSweepRange& range, std::string& error);
  // Starts the sweep at the first reading of a meter that measures.
  void Request(const TSweepRange& range) { Pending = range; }
  // After each reading of the meter, with the step that showed it.
  void Reading(const TMeterStep& step);
  // Ends a running sweep, keeping and writing what it measured. Nothing
  // happens without one.
  void Stop();

  // The sweep, stop and fit commands of standard input: nothing when the line
  // is none of them, else whether it was carried out (a refusal is said on `err`).
  std::optional<bool> Command(std::string_view line);

 private:
  // The tone to the point being measured (or the many tones), and the
  // progress on the display.
  void ToCurrentPoint();
  // A sweep while the calibration waits for the through step: the channels.
  bool StartThrough(const TSweepRange& range);
  void ThroughReading(const TChannelReading& channels);
  // A buffer while the many tones play.
  void TakeSamples(const TMeterStep& step);
  // The many tones' points kept, then the points left to measure one by one.
  void EndMultitone();
  void KeepMultitonePoints();
  void ShowMultitoneProgress(TDisplayModel& display) const;
  void SayPoint(const TSweepPoint& point);
  void Finish();
  // The files written, in the order CSV, curve, plots; none when the CSV
  // could not be.
  bool Write(const TSweepReport& report, std::vector<std::string>& made);
  void AddMechanics(TSweepReport& report);
  // The fit command: the last sweep's points fitted as `argument` asks.
  bool FitLast(std::string_view argument);

  TSweepMeter Meter;
  std::FILE* Out;
  std::FILE* Err;
  std::unique_ptr<TSweepRun> Run;        // the points measured one by one
  std::unique_ptr<TMultitoneRun> Multi;  // while the many tones play
  std::shared_ptr<const std::vector<double>> Wave;
  std::vector<double> Plan;           // every point of the sweep
  std::vector<TSweepPoint> Measured;  // the many tones' points, once they ended
  std::vector<double> Short;          // frequencies that ended short of the target
  bool Stopped = false;
  int Softened = 0;  // times the many tones were made softer after a cut peak
  TSweepRange Range;
  std::optional<TSweepRange> Pending;
  TSweepFiles Files;
  std::unique_ptr<TSweepReport> Last;       // the last sweep that measured a point
  std::optional<TSweepRange> FreeAirRange;  // the second sweep's too, unless given
  std::string Ask;                          // what the second sweep needs done first
  int Sweeps = 0;
  bool ReplaceOld = false;    // the files are the ones the user named
  bool Uncalibrated = false;  // some point was measured without a calibration
  bool Through = false;       // the sweep measures the channels for the calibration
};
