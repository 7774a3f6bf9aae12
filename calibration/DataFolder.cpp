/*
 * Picks a folder under the user's data directory from the environment, makes it when missing, and
 * returns its path or a one-line reason.
 */
#include "calibration/DataFolder.h"

#include <cstdlib>
#include <system_error>

std::optional<std::filesystem::path> UserDataFolder(std::string& error) {
  namespace fs = std::filesystem;
  fs::path base;
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory
  // rules have it.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && fs::path(data).is_absolute()) {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home != '\0') {
    base = fs::path(home) / ".local" / "share";
  } else {
    error = "no data folder: neither XDG_DATA_HOME nor HOME is set";
    return std::nullopt;
  }
  const fs::path folder = base / "brindavel";
  std::error_code failed;
  fs::create_directories(folder, failed);
  // A folder that already exists is no error, so later runs pass; is_directory also refuses a path
  // that is something else.
  if (failed || !fs::is_directory(folder)) {
    error = "cannot make the data folder " + folder.string() + ": " +
            (failed ? failed.message() : std::string("it is not a folder"));
    return std::nullopt;
  }
  return folder;
}
