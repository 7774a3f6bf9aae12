// The program entry: the command line, the card it names, the view, the run.
// A wrong argument is one line on standard error and exit code 2, before any
// card is opened or any window shown.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "calibration/DataFolder.h"
#include "commands/CommandLine.h"
#include "log/ReadingLog.h"
#include "platform/sound/CaptureSource.h"
#include "platform/sound/CardSystem.h"
#include "platform/sound/alsa/DeviceList.h"
#include "platform/ui/Application.h"
#include "platform/ui/fltk/FltkView.h"
#include "program/FrontEnds.h"
#include "program/SoundCardChoice.h"
#include "tonegen/WaveImage.h"

namespace {

constexpr int ExitBadArguments = 2;

// Start-up turns the card's speaker output to full volume.
constexpr const char* HeadphoneWarning =
    "brindavel: warning: the meter turns the sound card's output to full volume; take off "
    "headphones and keep speakers away from ears while it runs\n";

// A program started with a standard descriptor closed would hand that number
// to the first descriptor it opens (the message queue's, made by a static
// object), and then read commands from it or print into it. So this runs
// before the static objects are made.
__attribute__((constructor(101))) void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

// Help, the version and the device list: exit code 0 only when all of it was
// written (a full disk or a closed pipe makes it 1, with one line saying so).
int WriteAll(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "brindavel: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

int BadArguments(const std::string& line) {
  std::fprintf(stderr, "brindavel: %s\n", line.c_str());
  return ExitBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
  // The regional decimal separator for the display and the calibration file;
  // everything else reads and writes numbers without the locale.
  std::setlocale(LC_ALL, "");

  const TParsedCommandLine parsed = ParseCommandLine(argc, argv, SimulatedCardOptionsHelp());
  switch (parsed.Action) {
    case TCommandLineAction::claHelp:
    case TCommandLineAction::claVersion:
      return WriteAll(parsed.Text);
    case TCommandLineAction::claError:
      return BadArguments(parsed.Text);
    case TCommandLineAction::claRun:
      break;
  }
  TCommandLine options = parsed.Options;
  // Every card made from here on records at it and counts its time in it.
  InputRate = static_cast<unsigned>(options.Rate);
  HighQualityRate = std::max(HighQualityRate, InputRate);
  if (options.ListDevices) {
    return WriteAll(DeviceListText(ListAlsaDevices(), AlsaHasSoundCard()));
  }

  std::string error;
  // Read where it was typed, before --data-folder moves the run, and before
  // the card is touched: a wrong file is a wrong argument.
  if (options.Driver && !options.Driver->FreeAirFile.empty() &&
      !ReadFreeAir(*options.Driver, error))
    return BadArguments("--free-air: " + error);
  // A log named on the command line lands where it was typed, relative to
  // where the meter was started, not in the data folder.
  std::optional<std::string> logPath = options.Log;
  if (logPath && options.DataFolder && std::filesystem::path(*logPath).is_relative()) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(*logPath, failed);
    if (failed) return BadArguments("--log: " + *logPath + ": " + failed.message());
    logPath = absolute.string();
  }
  if (options.DataFolder) {
    const auto folder = UserDataFolder(error);
    std::error_code failed;
    if (folder) std::filesystem::current_path(*folder, failed);
    if (!folder || failed)
      return BadArguments("--data-folder: " + (folder ? failed.message() : error));
  }
  // A log that cannot be written, or that is another file, is a wrong
  // argument: found before the card is touched.
  std::unique_ptr<TReadingLog> log;
  if (logPath && !(log = TReadingLog::Open(*logPath, error)))
    return BadArguments("--log: " + error);
  std::unique_ptr<TSoundCard> card = MakeSoundCard(options, error);
  if (!card) return BadArguments(error);

  if (options.Console) {
    if (!options.Simulate && !options.Replay) std::fputs(HeadphoneWarning, stderr);
    SetActiveCard(std::move(card));
    return RunInConsole(options, std::move(log));
  }
  std::unique_ptr<TFltkView> view = InstallFltkView(Application, error);
  if (!view) return BadArguments(error + "; use --console to run without a window");
  TFltkView::SetWindowClass("brindavel");
  view->Zoom = options.Zoom ? *options.Zoom : TFltkView::ScreenZoom();
  SetActiveCard(std::move(card));
  return RunInWindow(*view, options, std::move(log));
}
