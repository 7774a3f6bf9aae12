#pragma once
// SIGINT, SIGTERM and SIGHUP end a run the way closing the window does. A signal
// handler may do next to nothing, so it only writes to a pipe; the view's loop
// watches the pipe and terminates the application, and the main form's OnClose
// then runs on the window's thread as for any other close. A second signal takes
// the signal's default action, so a run that hangs in its shutdown can still be
// stopped from the terminal.

class TStopSignals {
 public:
  // Installs the handlers; the destructor puts back the actions found.
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Readable once a signal has arrived.
  int Fd() const;
  // Empties the pipe; true when a signal had arrived.
  bool Take();
};

// The first stop signal that arrived while handlers were installed (SIGINT,
// SIGTERM or SIGHUP), 0 for none; installing them again starts afresh. A run
// cut short by one says so in its exit code.
int StopSignalArrived();
