#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "process.h"

namespace bbsquote {
namespace {

std::atomic<void (*)()> restore_hook{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read from a signal handler");

extern "C" void restore_and_reraise(int signal_number) {
  if (const auto restore = restore_hook.load()) restore();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Signals whose default action does not end the process, and the two no handler can catch.
bool ends_by_default(int signal_number) {
  switch (signal_number) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
    case SIGKILL:
      return false;
    default:
      return true;
  }
}

// The signals restore_before_ending() took over, with what they did before.
struct TakenOver {
  int signal_number;
  struct sigaction before;
};
TakenOver taken_over[NSIG];
int taken_over_count = 0;

// Every signal that would end the process calls the restore hook first. Signals the process
// ignores (Ctrl-C's, say, or all that nohup's caller ignored) stay ignored.
void restore_on_ending_signals() {
  struct sigaction on_end {};
  on_end.sa_handler = restore_and_reraise;
  sigfillset(&on_end.sa_mask);  // one restore at a time
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction old {};
    if (!ends_by_default(s) || ::sigaction(s, nullptr, &old) != 0) continue;
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0) continue;
    if (::sigaction(s, &on_end, nullptr) == 0) taken_over[taken_over_count++] = {s, old};
  }
}

void give_back_ending_signals() {
  while (taken_over_count > 0) {
    const TakenOver& taken = taken_over[--taken_over_count];
    ::sigaction(taken.signal_number, &taken.before, nullptr);
  }
}

}  // namespace

void prepare_process(Program program) {
  // SIGXFSZ's default ends the process mid-write, leaving no log line and a temporary file.
  if (program != Program::generator) {
    ::signal(SIGXFSZ, SIG_IGN);
    return;
  }
  // The generator starts nothing, so the three are held back for good, in one call where
  // ignoring them took three: a write past the limit or to a closed output fails as it does
  // when they are ignored, a break request (Ctrl-C) waits for the exit, and whatever is held
  // back then goes with the process.
  sigset_t held;
  sigemptyset(&held);
  for (const int s : {SIGXFSZ, SIGPIPE, SIGINT}) sigaddset(&held, s);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

// Installing a handler costs a system call per signal, so it is done only while there is
// something to put back: the run changes nothing outside itself but during the wait.
void restore_before_ending(void (*restore)()) {
  if (restore != nullptr) {
    restore_hook = restore;
    if (taken_over_count == 0) restore_on_ending_signals();
  } else {
    give_back_ending_signals();
    restore_hook = nullptr;
  }
}

bool running_as_root() {
  return ::geteuid() == 0;
}

}  // namespace bbsquote
