#pragma once
// The form's fonts as FLTK font numbers. The layout names Verdana; where it is
// not installed, DejaVu Sans at the same pixel height stands in, as it is
// close in width and installed with the program's dependencies.

#include <FL/Enumerations.H>

#include <string>

// Needs the display open. A name not installed gives DejaVu Sans, and without
// that FLTK's own sans serif.
Fl_Font FltkFont(const std::string& name, bool bold);
