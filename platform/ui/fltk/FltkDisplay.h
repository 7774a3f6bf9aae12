#pragma once
// The connection to the X server, opened once for the whole process. Kept
// apart because the X headers define names that clash with ordinary code.

#include <string>

// True when FLTK has a display; otherwise false with a one-line reason.
bool OpenFltkDisplay(std::string& error);
