#pragma once
// The connection to the X server, opened once for the whole process. Kept
// apart because the X headers define names that clash with ordinary code.

#include <chrono>
#include <functional>
#include <string>

// How long a server may take to answer before the program gives up on it.
inline constexpr std::chrono::seconds DisplayAnswerLimit{5};

// True when FLTK has a display; otherwise false with a one-line reason. A
// server that accepts the connection and then never answers counts as none
// after DisplayAnswerLimit.
bool OpenFltkDisplay(std::string& error);

// A lost connection to the server would make the X library end the process
// from inside whatever X call noticed it, with the meter still open. Instead
// the X calls do nothing from then on, and `onLost` runs once, on the thread
// that made the call, to close the meter as any other stop does.
void WhenFltkDisplayLost(std::function<void()> onLost);
bool FltkDisplayLost();
