#include "sweep/SweepControl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <sstream>
#include <utility>

#include "engine/CalibrationCommands.h"
#include "engine/MeterState.h"
#include "platform/ui/EscapedText.h"
#include "platform/ui/FileWriter.h"
#include "platform/ui/TextOut.h"
#include "platform/ui/Words.h"
#include "sweep/ChannelSweep.h"
#include "sweep/SweepCsv.h"
#include "sweep/SweepPlot.h"

namespace {

constexpr std::string_view CsvExtension = ".csv";

bool EndsWithCsv(const std::string& name) {
  if (name.size() <= CsvExtension.size()) return false;
  const std::string_view tail = std::string_view(name).substr(name.size() - CsvExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != CsvExtension[i]) return false;
  return true;
}

std::string Stem(const std::string& csv) { return csv.substr(0, csv.size() - CsvExtension.size()); }

// A name is taken by anything there, a link to nothing too.
bool Taken(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

bool AnyTaken(const std::string& csv) {
  const std::string stem = Stem(csv);
  return Taken(csv) || Taken(stem + ".zma") || Taken(stem + ".png") || Taken(stem + ".svg");
}

// The first of csv's numbered names, from the n-th on, whose files are all free.
std::string FreeSweepFile(const std::string& csv, int n) {
  std::string name = NumberedSweepFile(csv, n);
  while (AnyTaken(name)) name = NumberedSweepFile(csv, ++n);
  return name;
}

// The local time now in a strftime format.
std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// "sweep-20261215-131502.csv": when it began, so that sweeps made without
// --output neither overwrite one another nor need a name typed.
std::string TimedSweepFile() { return FreeSweepFile(LocalTimeText("sweep-%Y%m%d-%H%M%S.csv"), 1); }

// "2026-12-15 13:15": when a sweep ended, for its plot's title.
std::string NowText() { return LocalTimeText("%Y-%m-%d %H:%M"); }

// A recorded peak this near full scale may have been cut off.
constexpr int ClippedPeak = 32000;
// How much softer the many tones play after a cut peak, and how often: a
// peak that stays is not theirs.
constexpr double SofterBy = 0.7;
constexpr int MaxSoftenings = 4;

// Why the meter takes no readings a sweep could use now; empty when it does.
std::string NotMeasuring(const TMeterState& state) {
  if (!state.SoundcardOk) return "there is no sound card to measure with";
  if (AwaitsThrough(state)) return {};
  if (state.CalPhase != 0 || state.CycleCount != CycleMeasuring) return "a calibration runs";
  if (state.FixedLevelMode) return "the output level is fixed";
  if (state.Hold) return "the display is held";
  return {};
}

}  // namespace

std::optional<TSweepFiles> SweepFilesFor(const std::string& csv, std::string& error) {
  if (!EndsWithCsv(csv)) {
    error = "the sweep's file must end in .csv (its plots go beside it): " +
            EchoedText(csv, PathEchoLimit);
    return {};
  }
  const std::string stem = Stem(csv);
  return TSweepFiles{csv, stem + ".zma", stem + ".png", stem + ".svg"};
}

std::string NumberedSweepFile(const std::string& csv, int n) {
  if (n <= 1 || !EndsWithCsv(csv)) return csv;
  return Stem(csv) + "-" + std::to_string(n) + csv.substr(csv.size() - CsvExtension.size());
}

TSweepControl::TSweepControl(TSweepMeter meter, std::FILE* out, std::FILE* err)
    : Meter(std::move(meter)), Out(out), Err(err) {}

TSweepControl::~TSweepControl() = default;

bool TSweepControl::Start(const TSweepRange& requested, std::string& error) {
  if (Run) {
    error = "sweep: a sweep is running; stop it first";
    return false;
  }
  const TMeterState& state = Meter.State();
  if (const std::string why = NotMeasuring(state); !why.empty()) {
    error = "sweep is not available now: " + why;
    return false;
  }
  const std::optional<TSweepRange> range = MeasurableSweepRange(requested, state);
  const int lowest = LowestSweepFrequency(state);
  if (!range) {
    error = "sweep: the meter cannot measure below " + std::to_string(lowest) + " Hz yet";
    return false;
  }
  if (AwaitsThrough(state)) return StartThrough(*range);
  // The file the user named is theirs to replace; a name the meter makes up
  // (the next sweep's, a timed one) never takes the place of one that is there.
  const bool replace = Output && Sweeps == 0;
  const std::string csv = !Output   ? TimedSweepFile()
                          : replace ? *Output
                                    : FreeSweepFile(*Output, Sweeps + 1);
  const std::optional<TSweepFiles> files = SweepFilesFor(csv, error);
  if (!files) return false;
  // Found out now rather than after the whole sweep; nothing is made until
  // the sweep has points to write.
  if (const std::string why = FileWriter::CannotWrite(files->Csv); !why.empty()) {
    error = "sweep: cannot write " + EchoedText(files->Csv, PathEchoLimit) + ": " + why;
    return false;
  }
  ++Sweeps;
  Ask.clear();
  Files = *files;
  ReplaceOld = replace;
  Uncalibrated = false;
  Range = *range;
  Stopped = false;
  Softened = 0;
  Measured.clear();
  Short.clear();
  if (range->From > requested.From)
    SayLine(Out, "sweep starts at " + std::to_string(lowest) +
                     " Hz: the meter cannot measure lower frequencies yet");
  Plan = SweepFrequencies(Range);
  std::vector<double> stepped = Plan;
  if (Method == TSweepMethod::smMultitone) {
    TMultitonePlan plan = PlanMultitone(Plan, state.SampleRate);
    stepped.clear();
    for (const std::size_t i : plan.Stepped) stepped.push_back(Plan[i]);
    if (!plan.Bins.empty()) {
      // The same tones, a second of the player's frames: its loop holds them
      // whole, as the recorder's second does.
      TMultitonePlan played = plan;
      played.BlockFrames = Meter.PlaybackRate ? Meter.PlaybackRate() : state.SampleRate;
      Wave = std::make_shared<const std::vector<double>>(MultitoneSignal(played));
      // The target is the stepped points' own, of the ratio at one sigma.
      Multi = std::make_unique<TMultitoneRun>(
          std::move(plan), SweepTargetUncertainty / CoverageFactor, MultitoneBlockLimit);
    }
  }
  Run = std::make_unique<TSweepRun>(std::move(stepped));
  SayLine(Out, "sweep " + PeopleText(Range.From, "Hz", 6) + " to " + PeopleText(Range.To, "Hz", 6) +
                   ", " + std::to_string(Plan.size()) + " points, into " + Files.Csv);
  if (OnStarted) OnStarted(Range, Files.Csv);
  ToCurrentPoint();
  return true;
}

void TSweepControl::ToCurrentPoint() {
  Meter.Command([this](TMeterState& state, TDisplayModel& display) {
    if (Multi) {
      TMeterStep step = WaveToneCommand(state, Wave);
      ShowMultitoneProgress(display);
      return step;
    }
    TMeterStep step = ToneCommand(state, Run->Current());
    ShowSweepProgress(display,
                      SweepFrequencyText(Run->Current()) + " Hz, point " +
                          std::to_string(Measured.size() + Run->CurrentIndex() + 1) + " of " +
                          std::to_string(Plan.size()),
                      Measured.size() + Run->Points().size(), Plan.size());
    return step;
  });
}

void TSweepControl::ShowMultitoneProgress(TDisplayModel& display) const {
  const std::size_t tones = Multi->Plan().Bins.size();
  ShowSweepProgress(display,
                    std::to_string(tones) + " tones at once, block " +
                        std::to_string(std::min(Multi->BlocksTaken() + 1, MultitoneBlockLimit)) +
                        " of at most " + std::to_string(MultitoneBlockLimit),
                    static_cast<std::size_t>(std::lround(Multi->Progress() * tones)), Plan.size());
}

void TSweepControl::SayPoint(const TSweepPoint& p) {
  const TSweepRow row = SweepRowOf(p);
  SayLine(Out, "point " + std::to_string(Measured.size() + Run->Points().size()) + " of " +
                   std::to_string(Plan.size()) + ": " + SweepFrequencyText(p.Frequency) +
                   " Hz, |Z| " + Rounded(row.AbsZ, 4) + " ohm, phase " +
                   Rounded(row.PhaseDegrees, 3) + " deg, \u00b1" + Rounded(p.Uncertainty * 100, 2) +
                   " %");
  if (OnPoint) OnPoint(p);
}

void TSweepControl::TakeSamples(const TMeterStep& step) {
  const TMeterState& state = Meter.State();
  // A command played a tone of the meter's own in between: the many tones
  // again, and their blocks from a new start.
  const bool measuring = NotMeasuring(state).empty();
  if (!step.SamplesForOthers || !measuring) {
    Multi->Restart();
    if (!step.SamplesForOthers && measuring) ToCurrentPoint();
    return;
  }
  // The tones can meet in phase through the part where the sine's level
  // left no room: the sum a little softer, and its blocks anew.
  if ((state.PeakLeft >= ClippedPeak || state.PeakRight >= ClippedPeak) &&
      Softened < MaxSoftenings) {
    ++Softened;
    std::vector<double> softer = *Wave;
    for (double& v : softer) v *= SofterBy;
    Wave = std::make_shared<const std::vector<double>>(std::move(softer));
    Multi->Restart();
    ToCurrentPoint();
    return;
  }
  Multi->TakeBuffer(state.LeftSamples.data(), state.DiffSamples.data(), FrameCount(state));
  if (Multi->Finished()) {
    EndMultitone();
    return;
  }
  Meter.Command([this](TMeterState&, TDisplayModel& display) {
    ShowMultitoneProgress(display);
    return TMeterStep{};
  });
}

void TSweepControl::KeepMultitonePoints() {
  const TMeterState& state = Meter.State();
  if (!state.Calibrated) Uncalibrated = true;
  // A sweep stopped by the user is short of every point it did not end.
  const bool timeUp = Multi->Finished();
  for (const TMultitoneRun::TToneMean& mean : Multi->Means()) {
    if (!mean.Good && timeUp) Short.push_back(mean.Frequency);
    if (mean.Blocks == 0) continue;
    const TReading reading = RatioReading(state, mean.Frequency, mean.Ratio, mean.Noise);
    const TSweepPoint point{mean.Frequency, reading.Z, reading.ZUncertainty, mean.Blocks};
    Measured.push_back(point);
    SayPoint(point);
  }
  Multi.reset();
  Wave.reset();
}

void TSweepControl::EndMultitone() {
  KeepMultitonePoints();
  if (Run->Finished()) {
    Finish();
    return;
  }
  ToCurrentPoint();
}

void TSweepControl::Reading(const TMeterStep& step) {
  if (Pending && !Run && NotMeasuring(Meter.State()).empty()) {
    const TSweepRange range = *Pending;
    Pending.reset();
    std::string error;
    if (!Start(range, error)) {
      SayLine(Err, error);
      if (OnEnded) OnEnded(true);
    }
    return;
  }
  if (!Run) return;
  if (Through) {
    ThroughReading(step.Channels);
    return;
  }
  if (Multi) {
    TakeSamples(step);
    return;
  }
  // Each buffer's own reading: a point takes its own mean, and the display's
  // averaging would count one buffer in several readings.
  const TReading& reading = step.BufferReading;
  // A command moved the tone (a mode, the end of a calibration): back to the
  // point being measured, after the buffers that let it settle.
  // The tone plays its frequency to a part in ten million.
  if (!(std::fabs(reading.Frequency / Run->Current() - 1.0) < 1e-6)) {
    ToCurrentPoint();
    return;
  }
  // The budget's terms add as variances; what is not noise stays in every reading.
  const double fixed =
      std::sqrt(std::max(0.0, reading.ZUncertainty * reading.ZUncertainty -
                                  reading.ZNoiseUncertainty * reading.ZNoiseUncertainty));
  if (Run->TakeReading(reading.Z, reading.ZNoiseUncertainty, fixed)) {
    if (!Meter.State().Calibrated) Uncalibrated = true;
    SayPoint(Run->Points().back());
    if (Run->Finished()) {
      Finish();
      return;
    }
    ToCurrentPoint();
    return;
  }
  Meter.Command([this](TMeterState&, TDisplayModel& display) {
    display.ProgressBar.Position =
        static_cast<int>((Measured.size() + Run->Points().size()) * 100 / Plan.size());
    return TMeterStep{};
  });
}

void TSweepControl::Stop() {
  if (Pending && !Run) {
    Pending.reset();
    SayLine(Out, "sweep interrupted before its first point; nothing written");
    if (OnEnded) OnEnded(false);
    return;
  }
  if (!Run) return;
  Stopped = true;
  if (Multi) KeepMultitonePoints();
  Run->Stop();
  Finish();
}

bool TSweepControl::StartThrough(const TSweepRange& range) {
  Through = true;
  Range = range;
  // The channels are read one frequency at a time, as the through step reads them.
  Plan = SweepFrequencies(Range);
  Measured.clear();
  Multi.reset();
  Run = std::make_unique<TSweepRun>(Plan);
  SayLine(Out, "through sweep " + PeopleText(Range.From, "Hz", 6) + " to " +
                   PeopleText(Range.To, "Hz", 6) + ", " +
                   std::to_string(Run->Frequencies().size()) +
                   " points: the channels at each frequency, for the calibration");
  ToCurrentPoint();
  return true;
}

void TSweepControl::ThroughReading(const TChannelReading& channels) {
  if (!AwaitsThrough(Meter.State())) {
    Run.reset();
    Through = false;
    // The calibration has its own tone now, read as the meter reads its own.
    Meter.Command([](TMeterState& state, TDisplayModel&) {
      state.ToneForOthers = false;
      return TMeterStep{};
    });
    SayLine(Out, "through sweep given up: the calibration went on without it");
    return;
  }
  if (!(std::fabs(channels.Frequency / Run->Current() - 1.0) < 1e-6)) {
    ToCurrentPoint();
    return;
  }
  if (!Run->TakeReading(channels.Ratio, CoverageFactor * channels.Noise)) return;
  SayLine(Out,
          ChannelPointLine(Run->Points().back(), Run->Points().size(), Run->Frequencies().size()));
  if (Run->Finished())
    Finish();
  else
    ToCurrentPoint();
}

void TSweepControl::Finish() {
  const std::unique_ptr<TSweepRun> run = std::move(Run);
  std::vector<TSweepPoint> points = std::move(Measured);
  points.insert(points.end(), run->Points().begin(), run->Points().end());
  std::stable_sort(points.begin(), points.end(), [](const TSweepPoint& a, const TSweepPoint& b) {
    return a.Frequency < b.Frequency;
  });
  const bool interrupted = Stopped && points.size() < Plan.size();
  // A run that is ending leaves the tone alone: the window's close stops it.
  const bool toneStays = Meter.Closed() || !Meter.State().SoundcardOk;
  if (std::exchange(Through, false)) {
    const TChannelTable table = ChannelTableOf(run->Points());
    bool kept = false;
    Meter.Command([&](TMeterState& state, TDisplayModel& display) {
      TMeterStep step = ModeToneCommand(state);
      kept = KeepChannelTable(state, display, table);
      if (toneStays) step.Tone = {};
      return step;
    });
    SayLine(Out, kept ? "through sweep: the channels at " +
                            std::to_string(Meter.State().ChannelTable.size()) +
                            " frequencies go with the calibration; continue for the through step"
                      : "through sweep: no channels measured; continue for the through step");
    // Part of the calibration, not a sweep of the run's: a run asked for a
    // sweep goes on to it.
    return;
  }
  Meter.Command([&](TMeterState& state, TDisplayModel& display) {
    TMeterStep step = ModeToneCommand(state);
    ShowSweepEnd(display, interrupted, points.size(), Plan.size());
    if (toneStays) step.Tone = {};
    return step;
  });

  TSweepReport report;
  report.Range = Range;
  report.Reference = Meter.State().ReferenceResistance;
  report.Calibrated = !Uncalibrated;
  report.Plan = Plan;
  report.Points = std::move(points);
  report.Interrupted = interrupted;
  report.ShortOfTarget = std::move(Short);
  report.Name = Name;
  report.Date = NowText();
  AnalyseSweep(report);
  if (std::string error; Fit && !report.Points.empty() && !FitSweep(report, *Fit, error))
    SayLine(Err, "fit: " + error);
  if (Driver && !report.Points.empty()) AddMechanics(report);
  const std::vector<std::string> summary = SweepSummary(report);
  for (const std::string& line : summary) SayLine(Out, line);
  bool failed = false;
  std::vector<std::string> written;
  if (!report.Points.empty()) Last = std::make_unique<TSweepReport>(report);
  if (report.Points.empty())
    SayLine(Out, "sweep: no point was measured; nothing written");
  else
    failed = !Write(report, written);
  if (!Ask.empty()) SayLine(Out, Ask);
  if (OnFinished) OnFinished(summary, written);
  if (OnEnded) OnEnded(failed);
}

void TSweepControl::AddMechanics(TSweepReport& report) {
  std::string error;
  // The method reads the loudspeaker model, whatever --fit chose for the curve.
  if ((!report.Fit || !DriverCurveOf(*report.Fit)) &&
      !FitSweep(report, {false, Driver->Model}, error)) {
    SayLine(Err, "loudspeaker: " + error);
    return;
  }
  const bool mass = Driver->Kind == TDriverMethod::dmAddedMass;
  const std::string added = PeopleText(Driver->Added * 1e3, mass ? "g" : "l");
  // Without a free-air file the run's first sweep is the free-air one.
  if (!Driver->FreeAir) {
    Driver->FreeAir = DriverCurveOf(*report.Fit);
    FreeAirRange = Range;
    Ask = mass ? "free air measured; now put the " + added +
                     " mass on the cone and type sweep for the second sweep"
               : "free air measured; now seal the driver on the " + added +
                     " box and type sweep for the second sweep";
    return;
  }
  report.Mechanics = MechanicsOf(*Driver, *report.Fit, error);
  if (!report.Mechanics) {
    SayLine(Err, "loudspeaker: " + error);
    return;
  }
  report.MechanicsMethod = (mass ? "added mass " : "closed box ") + added;
}

bool TSweepControl::Write(const TSweepReport& report, std::vector<std::string>& made) {
  using FileWriter::TExisting;
  const TExisting existing = ReplaceOld ? TExisting::exReplace : TExisting::exKeep;
  // Another program may have taken the name while the sweep ran.
  if (!ReplaceOld && AnyTaken(Files.Csv)) {
    std::string error;
    if (const auto files = SweepFilesFor(FreeSweepFile(Files.Csv, 2), error)) Files = *files;
  }
  std::ostringstream csv;
  WriteSweepCsv(csv, report);
  std::string error;
  if (!FileWriter::WriteWhole(Files.Csv, csv.str(), error, existing)) {
    SayLine(Err, "sweep: " + EchoedText(error, PathEchoLimit + EchoLimit) + "; nothing written");
    return false;
  }
  std::string written = Files.Csv;
  made.push_back(Files.Csv);
  std::ostringstream zma;
  WriteSweepZma(zma, report);
  const bool curve = FileWriter::WriteWhole(Files.Zma, zma.str(), error, existing);
  if (curve) {
    written += ", " + Files.Zma;
    made.push_back(Files.Zma);
  } else {
    SayLine(Err, "sweep: " + EchoedText(error, PathEchoLimit + EchoLimit));
  }
  bool plotted = true;
  for (const std::string& plot : {Files.Png, Files.Svg}) {
    if (PlotSweep(report, plot, error, existing)) {
      written += ", " + plot;
      made.push_back(plot);
    } else {
      SayLine(Err, "sweep: " + EchoedText(error, PathEchoLimit + EchoLimit));
      plotted = false;
    }
  }
  SayLine(Out, "sweep written to " + written);
  if (plotted && ShowPlot) ShowPlot(Files.Png);
  return curve && plotted;
}

bool TSweepControl::FitLast(std::string_view argument) {
  if (Run || Pending) {
    SayLine(Err, "fit: a sweep is running; fit once it has ended");
    return false;
  }
  if (!Last) {
    SayLine(Err, "fit: there is no sweep to fit yet; make one with the sweep command");
    return false;
  }
  std::string error;
  const std::optional<TFitChoice> choice =
      argument.empty() ? TFitChoice{} : ParseFitChoice(argument, error);
  if (!choice) {
    std::string names = "auto";
    for (TCircuitModel model : AllCircuitModels)
      names += ", " + std::string(CircuitModelName(model));
    SayLine(Err, "fit needs one of " + names + ", not \"" + EchoedText(argument) + "\"");
    return false;
  }
  TSweepReport report = *Last;
  if (!FitSweep(report, *choice, error)) {
    SayLine(Err, "fit: " + error);
    return false;
  }
  // The fit's lines, and the loudspeaker's values where the fit gave them.
  std::vector<std::string> said;
  for (const std::string& line : SweepSummary(report))
    if (line.starts_with("fit: ") ||
        (report.LoudspeakerFitted && line.starts_with("loudspeaker: "))) {
      SayLine(Out, line);
      said.push_back(line);
    }
  if (OnFitted) OnFitted(said);
  return true;
}

std::optional<bool> TSweepControl::Command(std::string_view line) {
  const auto [text, word, argument] = SplitLine(line);
  if (IsWord(word, "fit")) return FitLast(argument);
  if (IsWord(word, "stop")) {
    if (!argument.empty()) {
      SayLine(Err, "stop takes no argument");
      return false;
    }
    if (!Run && !Pending) {
      SayLine(Err, "stop: no sweep is running");
      return false;
    }
    Stop();
    return true;
  }
  if (!IsWord(word, "sweep")) return std::nullopt;
  std::string error;
  // The second sweep of a driver sweeps the free-air one's band unless told.
  TSweepRange range = FreeAirRange.value_or(TSweepRange{});
  if (!argument.empty()) {
    const std::optional<TSweepRange> parsed = ParseSweepRange(argument, error);
    if (!parsed) {
      SayLine(Err, error);
      return false;
    }
    range = *parsed;
  }
  if (!Start(range, error)) {
    SayLine(Err, error);
    return false;
  }
  return true;
}
