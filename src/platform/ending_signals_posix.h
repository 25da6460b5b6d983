// Holding signals back for a few system calls: those that end a run, during a replace.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace bbsquote {

/// Holds back `signals` while alive; any that came meanwhile are delivered when it goes.
class SignalsHeldBack {
 public:
  explicit SignalsHeldBack(std::initializer_list<int> signals) {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : signals) sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t saved_{};
};

/// Holds back SIGTERM, SIGHUP and SIGINT while alive: a run ended during a replace stops after
/// it, leaving no temporary file behind.
class EndingSignalsDeferred : public SignalsHeldBack {
 public:
  EndingSignalsDeferred() : SignalsHeldBack({SIGTERM, SIGHUP, SIGINT}) {}
};

}  // namespace bbsquote
