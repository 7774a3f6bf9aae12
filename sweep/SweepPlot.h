#pragma once
// The sweep drawn as an impedance analyser shows it: |Z| on log axes over the
// phase, both against a log frequency axis, the uncertainty as a band, each
// resonance marked with its frequency. Drawn by the plotting library into PNG
// or SVG, chosen by the file's extension.

#include <string>

#include "platform/ui/FileWriter.h"
#include "sweep/SweepCsv.h"

// False, with `error` one line for the user, when the plot cannot be written
// (no points, an unknown extension, a file that cannot be made, a disk that
// took only part of it); the file of that name is then as it was.
bool PlotSweep(const TSweepReport& report, const std::string& file, std::string& error,
               FileWriter::TExisting existing = FileWriter::TExisting::exReplace);
