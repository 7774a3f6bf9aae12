#pragma once
// Commands read line by line from a descriptor (standard input) by a view's
// loop. A script has to keep step with the meter, above all in virtual time,
// where it would otherwise be read whole before the first buffer: the reader
// of a line says whether the next one may follow at once, or holds them until
// it calls Resume. Nothing is read ahead while lines wait, so a pipe stays full
// on the writer's side instead of in memory here.

#include <cstddef>
#include <functional>
#include <string>

// Lines a view's loop hands over in a row before it lets the idle handlers run
// once: enough that no script's commands are split across an instant of
// virtual time, few enough that a flood on standard input cannot stop the card.
inline constexpr int LinesPerIdleTurn = 64;

// The longest line taken, in bytes without its line end: room for any command
// with a file path. A longer line is refused whole, however it goes on, so
// that no piece of it is ever taken for a command of its own.
inline constexpr std::size_t LongestLine = 8 * 1024;

class TLineInput {
 public:
  explicit TLineInput(int fd = 0) : Fd(fd) {}

  // Each line without its line end (a carriage return before it is dropped
  // too). True: the next line may follow at once; false: lines wait for Resume.
  std::function<bool(const std::string& line)> OnLine;
  // Once, after the last line has been handed over. The run goes on.
  std::function<void()> OnEnd;
  // Instead of OnLine for a line longer than LongestLine, in its place among
  // the lines; none of it reaches OnLine.
  std::function<void()> OnTooLong;

  // Lets lines follow again. Safe inside OnLine and inside any handler: the
  // next line comes from the loop, never from this call.
  void Resume() { Waiting = false; }
  bool Held() const { return Waiting; }
  bool Ended() const { return EndReported; }

  // For the loop. WatchFd is the descriptor to wait on for reading, or -1
  // while nothing should be read (no reader, lines held or already waiting,
  // input ended). A descriptor that is not open ends the input here: waiting
  // on it would fail the loop's whole wait.
  int WatchFd();
  // Reads once, after the descriptor was reported readable (or hung up).
  void ReadAvailable();
  // Hands over one line, or the end, when the reader takes it now; true when
  // it did. The loop calls it until false before it waits again.
  bool DeliverOne();

 private:
  bool HasCompleteLine() const;

  int Fd;
  std::string Pending;
  bool AtEnd = false;  // nothing more to read; lines may still wait
  bool EndReported = false;
  bool Waiting = false;
  // The rest of a line already refused is read and dropped up to its end.
  bool Dropping = false;
};
