#pragma once
// A sound card in its own terms: a capture stream that takes blocks of memory
// and hands each back, filled, to the sink named at open; an output with a
// level for each side that plays a sound image once or in a loop; and a mixer
// whose lines can be read, set, saved and put back. Each kind of card (the
// ALSA card, the simulated card, the replay card, no card at all) is one of
// these; the program's recorder, mixer unit and tone generator reach them
// through one facade (CardSystem.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

class TCaptureStream;
class TMixerModel;

// Why a card refused a request.
enum class TCardError {
  ceNone,
  ceFailed,       // the device reported an error of no other kind
  ceNoDevice,     // there is no such device
  ceBusy,         // in use, by this program or another
  ceNoMemory,     // the device could not get the memory it needs
  ceBadFormat,    // not a format the device records
  ceGone,         // the device went away or stopped for good
  ceStillQueued,  // blocks are still queued with the stream
};

// A sample format for capture, as the recorder asks for it. The derived sizes
// are the caller's, so a device can refuse a request that contradicts itself.
struct TAudioFormat {
  bool Pcm = true;  // linear PCM, the only encoding any card records
  unsigned Channels = 0;
  unsigned Rate = 0;  // frames per second
  unsigned Bits = 0;  // per sample
  unsigned FrameBytes = 0;
  unsigned BytesPerSecond = 0;
};

// A left and a right level, 0 (silent) to 65535 (full).
struct TLevel {
  unsigned Left = 65535;
  unsigned Right = 65535;
  bool operator==(const TLevel&) const = default;
};

// What the output is asked to play: a whole RIFF/WAVE image in memory, or
// nothing to stop. A name rather than an image (InMemory false) is refused by
// every card, each in its own words.
struct TSoundRequest {
  const unsigned char* Image = nullptr;
  bool InMemory = true;
  bool Wait = false;  // return once the sound has played
  bool Loop = false;
};

class TSoundCard {
 public:
  virtual ~TSoundCard() = default;
  TSoundCard(const TSoundCard&) = delete;
  TSoundCard& operator=(const TSoundCard&) = delete;

  virtual bool HasCapture() const { return true; }
  virtual bool HasPlayback() const { return true; }
  // The stream is there whether or not the card can capture.
  virtual TCaptureStream& Capture() = 0;
  // A card without a mixer has one that is not present.
  virtual TMixerModel& Mixer() = 0;

  // What the output calls itself, and the version of what drives it.
  const std::string& OutputName() const { return Name; }
  unsigned DriverVersion() const { return Version; }

  TLevel Level() const;
  void SetLevel(TLevel level);

  // False when the card refused the sound; PlaybackFault says why.
  virtual bool Play(const TSoundRequest& sound) = 0;

  // Why the sound the program last asked for does not play: the card refused
  // it (a device that cannot be opened, an image it cannot read) or it stopped
  // by itself (a device error while it played). Empty while it plays as asked,
  // after a stop the program asked for, and before any sound. A card's player
  // may find the fault on a thread of its own; this is asked on the window's.
  virtual std::string PlaybackFault() const { return {}; }

  // The card's own clock, in seconds since it was made: real time for a real
  // card, virtual time for a card that keeps it.
  virtual double ElapsedSeconds() const;

  // After a successful change of a mixer setting, for a card whose sound
  // follows its mixer.
  virtual void MixerChanged() {}

 protected:
  TSoundCard(std::string outputName, unsigned driverVersion);

  // After a change of the level.
  virtual void LevelChanged() {}

  // Low 16 bits left, high 16 bits right. Atomic, as a card's player thread
  // may read it while it plays.
  std::atomic<std::uint32_t> PackedLevel{0xFFFFFFFFu};

 private:
  const std::string Name;
  const unsigned Version;
  const std::chrono::steady_clock::time_point Made;
};
