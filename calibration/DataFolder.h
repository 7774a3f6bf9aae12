#pragma once
// The user's data folder for the meter, where the desktop entry starts it so
// that its calibration file has a home: $XDG_DATA_HOME/brindavel, or
// ~/.local/share/brindavel where that is not set to an absolute path.

#include <filesystem>
#include <optional>
#include <string>

// The folder, made if missing; nothing, with a one-line reason in error, when
// it cannot be made or no home is known.
std::optional<std::filesystem::path> UserDataFolder(std::string& error);
