#pragma once
// The help engine. What shows a help file differs from view to view (a
// browser for the window, nothing for a headless run), so the engine is a
// handler that the program installs; without one every request fails.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/Messages.h"

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_COMMAND = 0x0102;

// For HELP_COMMAND, data is the address of a NUL-terminated macro text.
bool WinHelpA(HWND window, const char* helpFile, UINT command, std::uintptr_t data);

using THelpEngine = std::function<bool(HWND window, const std::string& helpFile, UINT command,
                                       std::uintptr_t data)>;
// Installs an engine and returns the one it replaces; an empty one removes it.
THelpEngine SetHelpEngine(THelpEngine engine);
