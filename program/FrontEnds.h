#pragma once
// The meter run in one of its two views. The card is already active; each
// returns the program's exit code once the window has closed.

#include <memory>

#include "commands/CommandLine.h"
#include "log/ReadingLog.h"
#include "platform/ui/fltk/FltkView.h"

// log, when there is one, is open with its header checked.
int RunInConsole(const TCommandLine& options, std::unique_ptr<TReadingLog> log = nullptr);
int RunInWindow(TFltkView& view, const TCommandLine& options,
                std::unique_ptr<TReadingLog> log = nullptr);
