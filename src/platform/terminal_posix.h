// The terminal as one job among several sees it: when the run may use it, and how it changes it
// without being stopped.
#pragma once

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "ending_signals_posix.h"

namespace bbsquote {

/// Holds back SIGTTOU while alive. The terminal then lets a job that is not in its foreground
/// write to it or set its mode, where it would otherwise stop that job.
class TerminalStopHeld : public SignalsHeldBack {
 public:
  TerminalStopHeld() : SignalsHeldBack({SIGTTOU}) {}
};

/// False when another job of the session has terminal `fd` in its foreground: the terminal is
/// that job's, and a write or a change of mode there would stop this one.
inline bool may_use_terminal(int fd) {
  const pid_t front = ::tcgetpgrp(fd);  // fails on a terminal that is not the session's
  return front < 0 || front == ::getpgrp();
}

/// Sets the mode of terminal `fd` now, even from the background: a run that has lost the
/// terminal still gives back the mode it changed, and still ends. Async-signal-safe.
inline void set_terminal_mode(int fd, const termios& mode) {
  const TerminalStopHeld held;
  ::tcsetattr(fd, TCSANOW, &mode);  // TCSANOW: typed bytes stay queued
}

}  // namespace bbsquote
