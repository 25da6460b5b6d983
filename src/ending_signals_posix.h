// Holding back the signals that end a run, for the few system calls of a replace.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace bbsquote {

/// Holds back SIGTERM, SIGHUP and SIGINT while alive: a run ended during a replace stops after
/// it, leaving no temporary file behind.
class EndingSignalsDeferred {
 public:
  EndingSignalsDeferred() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, s);
    ::sigprocmask(SIG_BLOCK, &ending, &saved_);
  }
  ~EndingSignalsDeferred() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  EndingSignalsDeferred(const EndingSignalsDeferred&) = delete;
  EndingSignalsDeferred& operator=(const EndingSignalsDeferred&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace bbsquote
