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
    ::sigaction(s, &on_end, nullptr);
  }
}

}  // namespace

void prepare_process(Program program) {
  // SIGXFSZ's default ends the process mid-write, leaving no log line and a temporary file.
  ::signal(SIGXFSZ, SIG_IGN);
  if (program != Program::generator) return;
  ::signal(SIGPIPE, SIG_IGN);  // a closed output must not end the run
  ::signal(SIGINT, SIG_IGN);
  restore_on_ending_signals();
}

void restore_before_ending(void (*restore)()) {
  restore_hook = restore;
}

bool running_as_root() {
  return ::geteuid() == 0;
}

}  // namespace bbsquote
