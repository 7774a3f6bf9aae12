#pragma once
// Where an exported image goes, written so that nothing the user had is lost:
//
// - a regular file (or a name not taken yet) goes through the program's one
//   writer (platform/ui/FileWriter.h): written whole under a hidden name and
//   put in place only when every byte is stored, so a full disk or a quota
//   leaves the old file as it was; it keeps the old one's permissions, owner
//   and hard links, a file the user may not write is not replaced, and a
//   symbolic link is followed to the file it names, one to nothing too;
// - anything else (a pipe, a device, standard output) is written in place, and
//   a pipe that nobody reads is an error rather than bytes lost in its buffer.

#include <cstdint>
#include <span>
#include <string>

// True when every byte arrived; otherwise error says why in a few words
// ("No space left on device", "nothing reads from the pipe").
bool WriteExport(const std::string& fileName, std::span<const std::uint8_t> bytes,
                 std::string& error);

// Whether the name leads to the file or pipe that standard output is.
bool IsStandardOutput(const std::string& fileName);
