/*
 * Returns the first regular file of a given name from an ordered list of directories, so the order
 * in which the list is built decides which copy wins.
 */
#include "program/HelpBook.h"

#include <system_error>

namespace fs = std::filesystem;

std::vector<fs::path> HelpBookPlaces(const fs::path& programDirectory,
                                     const fs::path& installedDataDirectory) {
  std::vector<fs::path> places{"."};
  if (!programDirectory.empty()) {
    places.push_back(programDirectory);
    // A program in /usr/bin gives /usr/share/brindavel here.
    places.push_back(programDirectory.parent_path() / "share" / "brindavel");
  }
  if (!installedDataDirectory.empty()) places.push_back(installedDataDirectory);
  return places;
}

fs::path ProgramDirectory() {
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (failed || program.empty()) return {};
  return program.parent_path();
}

std::string FindHelpBook(const std::string& bookName, const std::vector<fs::path>& places) {
  if (bookName.empty()) return {};
  const fs::path name(bookName);
  std::vector<fs::path> candidates;
  if (name.has_parent_path()) {
    candidates.push_back(name);
  } else {
    for (const fs::path& place : places) candidates.push_back(place / name);
  }
  for (const fs::path& candidate : candidates) {
    std::error_code failed;
    // With an error code a missing or unreadable directory counts as no match instead of throwing,
    // and the search goes on.
    if (!fs::is_regular_file(candidate, failed)) continue;
    const fs::path full = fs::absolute(candidate, failed);
    // Should the absolute path fail, the candidate is still usable as it was found.
    return (failed ? candidate : full.lexically_normal()).string();
  }
  return {};
}
