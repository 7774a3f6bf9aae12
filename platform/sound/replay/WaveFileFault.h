#pragma once
// Why a sound file that the sound-file library refused cannot be replayed, in
// the user's words: its library names the fault after its own internals. Only
// the file's first bytes and its chunk headers are read.

#include <string>

// fd is open for reading at any position; it is read with pread only. Gives
// one phrase such as "the file is empty" or "it has two data chunks".
std::string WaveFileFault(int fd);

// What in a RIFF WAV file the sound-file library must not be given: a chunk
// other than the sound data that claims more bytes than the file holds (the
// library can loop on one for ever). Empty for anything else, a recording cut
// off in its sound data among them; the library judges the rest.
std::string WaveFileHazard(int fd);
