#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "keyboard.h"
#include "process.h"
#include "terminal_posix.h"

namespace bbsquote {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The mode to put back if the process is ended during a wait.
termios saved_mode{};

void restore_saved_mode() {
  set_terminal_mode(STDIN_FILENO, saved_mode);
}

// While alive, a signal that ends the process puts the terminal's mode back first.
class ModeRestoredOnEndingSignals {
 public:
  ModeRestoredOnEndingSignals() { restore_before_ending(restore_saved_mode); }
  ~ModeRestoredOnEndingSignals() { restore_before_ending(nullptr); }
  ModeRestoredOnEndingSignals(const ModeRestoredOnEndingSignals&) = delete;
  ModeRestoredOnEndingSignals& operator=(const ModeRestoredOnEndingSignals&) = delete;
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
    if (!::isatty(STDIN_FILENO) || !may_use_terminal(STDIN_FILENO) ||
        ::tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
      sleep_for(remaining(deadline));
      return false;
    }
    const ModeRestoredOnEndingSignals restore_on_end;
    termios raw = saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    set_terminal_mode(STDIN_FILENO, raw);  // not stopped if sent behind since the check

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

    restore_saved_mode();  // the key stays queued
    return key;
  }
};

}  // namespace

std::unique_ptr<Keyboard> make_terminal_keyboard() {
  return std::make_unique<TerminalKeyboard>();
}

}  // namespace bbsquote
