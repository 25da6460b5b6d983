#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "keyboard.h"

namespace bbsquote {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The mode to put back if the process is ended during a wait.
termios saved_mode{};

extern "C" void restore_and_reraise(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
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

// While alive, every signal that would end the process puts the terminal's mode back first.
// Signals the process ignores (Ctrl-C's, say) stay ignored.
class ModeRestoredOnEndingSignals {
 public:
  ModeRestoredOnEndingSignals() {
    struct sigaction on_end {};
    on_end.sa_handler = restore_and_reraise;
    sigfillset(&on_end.sa_mask);  // one restore at a time
    for (int s = 1; s < NSIG; ++s) {
      struct sigaction old {};
      if (!ends_by_default(s) || ::sigaction(s, nullptr, &old) != 0) continue;
      if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0) continue;
      if (::sigaction(s, &on_end, nullptr) == 0) replaced_.push_back(s);
    }
  }
  ~ModeRestoredOnEndingSignals() {
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (const int s : replaced_) ::sigaction(s, &by_default, nullptr);
  }
  ModeRestoredOnEndingSignals(const ModeRestoredOnEndingSignals&) = delete;
  ModeRestoredOnEndingSignals& operator=(const ModeRestoredOnEndingSignals&) = delete;

 private:
  std::vector<int> replaced_;
};

int queued_bytes() {
  int count = 0;
  return ::ioctl(STDIN_FILENO, FIONREAD, &count) == 0 ? count : 0;
}

void sleep_for(milliseconds duration) {
  if (duration <= milliseconds::zero()) return;
  timespec request{static_cast<time_t>(duration.count() / 1000),
                   static_cast<long>(duration.count() % 1000) * 1'000'000L};
  while (::nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

milliseconds remaining(steady_clock::time_point deadline) {
  return std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
}

class TerminalKeyboard final : public Keyboard {
 public:
  bool wait_for_key(milliseconds timeout) override {
    const auto deadline = steady_clock::now() + timeout;
    // A job in the background must not touch the terminal's mode.
    if (!::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp() ||
        ::tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
      sleep_for(remaining(deadline));
      return false;
    }
    const ModeRestoredOnEndingSignals restore_on_end;
    termios raw = saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    // Bytes typed before the wait began stay queued and do not end it; only a growing queue does.
    int before = queued_bytes();
    bool key = false;
    for (milliseconds left = remaining(deadline); left > milliseconds::zero();
         left = remaining(deadline)) {
      const int now = queued_bytes();
      if (now > before) {
        key = true;
        break;
      }
      before = now;
      if (now == 0) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        ::poll(&input, 1, static_cast<int>(left.count()));
        if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) sleep_for(remaining(deadline));
      } else {
        sleep_for(std::min(left, milliseconds(10)));
      }
    }

    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);  // TCSANOW: the key stays queued
    return key;
  }
};

}  // namespace

std::unique_ptr<Keyboard> make_terminal_keyboard() {
  return std::make_unique<TerminalKeyboard>();
}

void ignore_break_requests() {
  ::signal(SIGINT, SIG_IGN);
}

}  // namespace bbsquote
