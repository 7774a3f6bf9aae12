#pragma once
// A sweep as it is measured, in a window of its own beside the meter: |Z|
// and the phase drawn point by point against a logarithmic frequency axis,
// and once the sweep ends what it found, under the plot, with buttons that
// save a copy of each file it wrote.
//
//   TSweepWindow window;
//   window.Start("sweep: 1k+100nF - 2026-12-18 10:00", 20, 20000, beside);
//   window.AddPoint(1000, 1592.0, -84.3);     // as each point is measured
//   window.Finish(summaryLines, {{"CSV", "s.csv"}, {"PNG", "s.png"}});
//   window.ShowFit(fitLines);                  // the fit command's, later

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TScreenBox {
  int X = 0, Y = 0, W = 0, H = 0;
};

struct TSavedFile {
  std::string Kind;  // "CSV", "PNG", ...: the button's word
  std::string Path;  // the file the sweep wrote
};

class TSweepWindow {
 public:
  TSweepWindow();
  ~TSweepWindow();
  TSweepWindow(const TSweepWindow&) = delete;
  TSweepWindow& operator=(const TSweepWindow&) = delete;

  // Opens the window, or clears it for a new sweep, beside `meter` (the
  // meter window's place on the screen) where the screen has room.
  void Start(const std::string& title, double fromHertz, double toHertz,
             std::optional<TScreenBox> meter);
  void AddPoint(double hertz, double absZ, double phaseDegrees);
  // The sweep's findings, a line each, and the files to offer.
  void Finish(const std::vector<std::string>& summary, const std::vector<TSavedFile>& files);
  // A fit of the last sweep, asked for after it ended: its lines under the
  // sweep's own, in place of an earlier fit's. The window comes back if it
  // was closed, since without a terminal it is the only place they show.
  void ShowFit(const std::vector<std::string>& lines);
  bool Shown() const;
  int Points() const;

 private:
  // The window beside the meter where it fits, else where most of it does.
  void Place(const TScreenBox& meter, int width, int height);

  struct TParts;
  std::unique_ptr<TParts> Parts;
};
