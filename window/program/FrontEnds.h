#pragma once
// The meter run in one of its two views. The card is already active; each
// returns the program's exit code once the window has closed.

#include <memory>

#include "platform/ui/fltk/FltkView.h"
#include "window/CommandLine.h"
#include "window/ReadingLog.h"

// log, when there is one, is open with its header checked.
int RunInConsole(const TCommandLine& options, std::unique_ptr<TReadingLog> log = nullptr);
int RunInWindow(TFltkView& view, const TCommandLine& options,
                std::unique_ptr<TReadingLog> log = nullptr);
