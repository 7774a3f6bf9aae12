#pragma once
// Where the help book is looked for: the current directory first (a book
// beside the calibration file wins), then beside the program, then in the
// data directory of an installation beside the program, then in the data
// directory the program was installed to.

#include <filesystem>
#include <string>
#include <vector>

// The directories in the order they are tried; the ones that cannot be told
// (no program path) are left out.
std::vector<std::filesystem::path> HelpBookPlaces(
    const std::filesystem::path& programDirectory,
    const std::filesystem::path& installedDataDirectory);

// The directory of the running program, from /proc/self/exe; empty when the
// system does not say.
std::filesystem::path ProgramDirectory();

// The first regular file of that name in those places, as a full path; ""
// when there is none. A name with a directory of its own is taken as it is.
std::string FindHelpBook(const std::string& bookName,
                         const std::vector<std::filesystem::path>& places);
