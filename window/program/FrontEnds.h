#pragma once
// The meter run in one of its two views. The card is already active; each
// returns the program's exit code once the window has closed.

#include "platform/ui/fltk/FltkView.h"
#include "window/CommandLine.h"

int RunInConsole(const TCommandLine& options);
int RunInWindow(TFltkView& view, const TCommandLine& options);
