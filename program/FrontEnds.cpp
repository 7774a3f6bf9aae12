#include "program/FrontEnds.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "commands/RunControl.h"
#include "commands/WindowMenu.h"
#include "engine/DisplayText.h"
#include "form/MainForm.h"
#include "platform/sound/CardSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/TextOut.h"
#include "platform/ui/console/ConsoleView.h"
#include "platform/ui/fltk/SweepWindow.h"
#include "program/HelpBook.h"
#include "sweep/SweepControl.h"

namespace {

std::vector<std::filesystem::path> BookPlaces() {
  return HelpBookPlaces(ProgramDirectory(), BRINDAVEL_INSTALLED_DATA_DIR);
}

// A reader that went away (brindavel --console | grep -m1 nF) ends the run as
// Ctrl+C does, so that the card's mixer is put back and the calibration saved
// instead of the program dying in the middle of a line. Once is enough; later
// writes just fail.
void OnBrokenPipe(int) {
  static std::atomic_flag stopping = ATOMIC_FLAG_INIT;
  if (!stopping.test_and_set()) raise(SIGTERM);
}

void StopOnBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = OnBrokenPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

// What ends a run early because the view failed, not the meter.
constexpr int ExitViewFailed = 1;
// A sweep that could not start or whose files could not be written.
constexpr int ExitSweepFailed = 1;
// A calibration that had to be kept but could not be saved.
constexpr int ExitCalibrationNotSaved = 1;
// A sweep cut short by a stop signal exits as the shell reports a process the
// signal ended: 128 and the signal's number (130 for Ctrl+C).
constexpr int ExitBySignal = 128;

// A library that ends the process with exit() in the middle of a run would
// leave the static destructors to close the meter, in an order that destroys
// the card before the recorder that uses it. So the meter is closed first, as
// any stop closes it: calibration saved, mixer put back, card released.
bool MeterOpen = false;

void CloseMeterAtExit() {
  if (!MeterOpen) return;
  MeterOpen = false;
  if (MainForm && !MainForm->Closed()) MainForm->Close();
  Application.DestroyForms();
  MainForm = nullptr;
  SetActiveCard(nullptr);
}

// The run's sweep, while the meter runs: the console shows its points, not
// the display's readings at each of its frequencies.
const TSweepControl* ActiveSweep = nullptr;

// The sweep's commands and keys before the run's, and its readings before the
// view's.
void WireSweep(TSweepControl& sweep, TRunControl& run, TLineInput& input,
               std::function<void()> onReading) {
  run.OnReading = [&sweep, onReading = std::move(onReading)](const TMeterStep& step) {
    sweep.Reading(step);
    if (onReading) onReading();
  };
  input.OnLine = [&sweep, line = std::move(input.OnLine)](const std::string& text) {
    if (sweep.Command(text)) return true;
    return line(text);
  };
  MainForm->OnKeyDown = [&sweep](int key) {
    if (key != VK_ESCAPE) return;
    sweep.Stop();
    MainForm->CancelCalibration();
  };
}

// The window's menu sends its lines as standard input does; what the run
// says against one goes to a box as well, since the window may have no
// terminal.
void WireMenu(TSweepControl& sweep, TRunControl& run, TLineInput& input,
              const std::optional<std::string>& output) {
  TMenuRun menu;
  menu.Line = [&input](const std::string& line) {
    if (!input.OnLine) return;
    TSaidText said(stderr);
    input.OnLine(line);
    std::string text = said.Text();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && MainForm) ShowNotice(MainForm->Caption(), text);
  };
  menu.SweepOutput = [&sweep, output](const std::string& csv) {
    sweep.Output = csv.empty() ? output : std::optional<std::string>(csv);
  };
  menu.Logging = [&run] { return run.Log != nullptr; };
  menu.Sweeping = [&sweep] { return sweep.Busy(); };
  MainForm->OnMenu = [menu = std::move(menu)] { return MeterMenu(*MainForm, menu); };
}

// Creation to close on the active card. The card goes only after the forms:
// the tone generator puts the card's output volume back as it is destroyed.
// The view, and with it the stop signals, is in place.
int RunMeter(TLineInput& input, const TCommandLine& options, std::function<void()> onReading,
             std::unique_ptr<TReadingLog> log,
             const std::function<void(TSweepControl&)>& showSweeps) {
  StopOnBrokenPipe();
  // Registered after the card was made active, so it runs before the card's
  // own static storage is destroyed.
  static const bool closesAtExit = std::atexit(CloseMeterAtExit) == 0;
  MeterOpen = closesAtExit;
  Application.Initialize();
  Application.CreateForm(MainForm);
  // The settings the command line gives, as the same commands the console
  // and the window give them, between the window's creation and its start.
  MainForm->ModelCommand(options.Model);
  MainForm->AverageCommand(options.Average);
  MainForm->ReferenceCommand(options.Reference, options.ReferenceTolerance);
  MainForm->EstimatorCommand(options.Estimator);
  if (options.Frequency > 0)
    MainForm->TestFrequencyCommand({TFrequencyChoice::fcFixed, options.Frequency});
  if (options.AutoFrequency)
    MainForm->TestFrequencyCommand({TFrequencyChoice::fcAuto, AutoStartFrequency});
  int code = 0;
  {
    TRunControl run(*MainForm, input);
    run.BufferLimit = options.Buffers;
    run.EndOnSoundcardError = options.Console || options.Buffers.has_value();
    run.StartMode = options.Mode;
    run.Log = std::move(log);
    // The card's clock from the moment the run began: the wall clock for a
    // real card, the time the samples stand for in virtual time.
    run.LogClock = [began = std::chrono::system_clock::now(),
                    at = ActiveSoundSystem().ElapsedSeconds()] {
      const double seconds = ActiveSoundSystem().ElapsedSeconds() - at;
      return began + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         std::chrono::duration<double>(seconds));
    };
    TSweepControl sweep({[]() -> const TMeterState& { return MainForm->Meter(); },
                         [](const TMeterCommand& command) { MainForm->Command(command); },
                         [] { return MainForm->Closed() || Application.Terminated(); },
                         [] { return MainForm->PlaybackRate(); }});
    sweep.Output = options.Output;
    sweep.Method = options.SweepMethod;
    sweep.Fit = options.Fit;
    sweep.Name = options.Name;
    sweep.Driver = options.Driver;
    if (showSweeps) showSweeps(sweep);
    bool sweepFailed = false;
    sweep.OnEnded = [&sweepFailed, &options, &sweep](bool failed) {
      sweepFailed = sweepFailed || failed;
      // A console run that was asked for a sweep has done its job, unless the
      // sweep was a driver's first, which asks for its second.
      if (options.Sweep && options.Console && !sweep.AwaitsSecondSweep() &&
          !Application.Terminated() && !MainForm->Closed())
        MainForm->Close();
    };
    if (options.Sweep) sweep.Request(*options.Sweep);
    WireSweep(sweep, run, input, std::move(onReading));
    if (!options.Console) WireMenu(sweep, run, input, options.Output);
    ActiveSweep = &sweep;
    Application.Run();
    // Ctrl+C, quit or the window closed: what the sweep measured is kept.
    const bool sweepCut = sweep.Busy();
    sweep.Stop();
    ActiveSweep = nullptr;
    MainForm->OnKeyDown = nullptr;
    MainForm->OnMenu = nullptr;
    code = run.ExitCode();
    if (code == 0 && sweepCut && StopSignalArrived() != 0)
      code = ExitBySignal + StopSignalArrived();
    if (code == 0 && sweepFailed) code = ExitSweepFailed;
    if (code == 0 && !MainForm->CalibrationSaved()) code = ExitCalibrationNotSaved;
  }
  MeterOpen = false;
  Application.DestroyForms();
  MainForm = nullptr;
  SetActiveCard(nullptr);
  return code;
}

int ViewFailed(const std::string& what) {
  std::fprintf(stderr, "brindavel: %s\n", what.c_str());
  return ExitViewFailed;
}

// Without a window the help command says where the book is, for a browser.
bool SayHelpBook(const std::vector<std::filesystem::path>& places, const std::string& helpFile) {
  const std::string bookName = HtmlHelpBookName(helpFile);
  const std::string book = FindHelpBook(bookName, places);
  if (book.empty()) {
    std::string where;
    for (const auto& place : places) where += (where.empty() ? "" : ", ") + place.string();
    SayLine(stderr, "help book " + bookName + " not found in " + where);
    return false;
  }
  SayLine(stdout, "help book: " + book);
  return true;
}

// "sweep: 1k+100nF - 2026-12-18 10:00": the part the simulated card holds,
// or the file the user named after the part, and when it began.
std::string SweepTitle(const TCommandLine& options, const std::string& csv) {
  const std::string part =
      options.Simulate ? *options.Simulate : std::filesystem::path(csv).stem().string();
  const std::time_t now = std::time(nullptr);
  char date[32] = "";
  if (const std::tm* local = std::localtime(&now))
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", local);
  return "sweep: " + part + " - " + date;
}

// Each sweep drawn as it goes in a window beside the meter, with what the
// console says at its end and its files to save.
void ShowSweepsIn(TSweepWindow& window, const TFltkView& view, TSweepControl& sweep,
                  const TCommandLine& options) {
  sweep.OnStarted = [&window, &view, &options](const TSweepRange& range, const std::string& csv) {
    window.Start(SweepTitle(options, csv), range.From, range.To, view.MainWindowBox());
  };
  sweep.OnPoint = [&window](const TSweepPoint& point) {
    const TSweepRow row = SweepRowOf(point);
    window.AddPoint(point.Frequency, row.AbsZ, row.PhaseDegrees);
  };
  sweep.OnFinished = [&window](const std::vector<std::string>& summary,
                               const std::vector<std::string>& files) {
    std::vector<TSavedFile> saves;
    for (const std::string& file : files) {
      std::string kind = std::filesystem::path(file).extension().string().substr(1);
      for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      saves.push_back({kind, file});
    }
    window.Finish(summary, saves);
  };
  sweep.OnFitted = [&window](const std::vector<std::string>& lines) { window.ShowFit(lines); };
}

}  // namespace

int RunInConsole(const TCommandLine& options, std::unique_ptr<TReadingLog> log) {
  TConsoleView view(Application);
  view.DisplayLine = []() -> std::optional<std::string> {
    if (!MainForm || (ActiveSweep && ActiveSweep->Running())) return std::nullopt;
    return DisplayLine(MainForm->Display);
  };
  view.Clock = [] { return ActiveSoundSystem().ElapsedSeconds(); };
  view.ShowHelpBook = [places = BookPlaces()](const std::string& helpFile) {
    return SayHelpBook(places, helpFile);
  };
  const int code = RunMeter(view.Input, options, [&view] { view.Reading(); }, std::move(log), {});
  if (view.WriteError() != 0)
    return ViewFailed(std::string("cannot write the display: ") + std::strerror(view.WriteError()));
  return code;
}

int RunInWindow(TFltkView& view, const TCommandLine& options, std::unique_ptr<TReadingLog> log) {
  view.FindHelpBook = [places = BookPlaces()](const std::string& helpFile) {
    return FindHelpBook(HtmlHelpBookName(helpFile), places);
  };
  TSweepWindow window;
  const int code =
      RunMeter(view.Input, options, nullptr, std::move(log),
               [&](TSweepControl& sweep) { ShowSweepsIn(window, view, sweep, options); });
  if (view.DisplayLost()) return ViewFailed("lost the connection to the display");
  return code;
}
