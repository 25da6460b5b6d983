#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console.h"

namespace bbsquote {
namespace {

void write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or full console must not end the run
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// ANSI numbers its colours in another order than the PC palette.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class TerminalConsole final : public Console {
 public:
  TerminalConsole() {
    if (::isatty(STDOUT_FILENO)) {
      control_fd_ = STDOUT_FILENO;
    } else {
      tty_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      control_fd_ = tty_fd_;
    }
  }
  ~TerminalConsole() override {
    if (coloured_) control("\x1B[0m");
    if (tty_fd_ >= 0) ::close(tty_fd_);
  }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clear() override { control("\x1B[2J\x1B[H"); }

  void move_to(int row, int column) override {
    control("\x1B[" + std::to_string(row) + ';' + std::to_string(column) + 'H');
  }

  void set_colour(int foreground, int background) override {
    std::string sgr = "\x1B[0;";
    if (foreground >= 8) sgr += "1;";
    sgr += std::to_string(30 + kAnsiColour[foreground & 7]) + ';' +
           std::to_string(40 + kAnsiColour[background & 7]) + 'm';
    control(sgr);
    coloured_ = true;
  }

  void write_line(std::string_view text) override { write_fd(STDOUT_FILENO, console_line(text)); }

  void report(std::string_view message) override {
    write_fd(STDERR_FILENO, diagnostic_line(message, "\n"));
  }

 private:
  // A run in the background leaves the terminal to the job in front: it draws nothing there, and
  // under `stty tostop` a write would stop it.
  void control(std::string_view sequence) {
    if (control_fd_ < 0) return;
    const pid_t front = ::tcgetpgrp(control_fd_);  // fails on a terminal that is not ours
    if (front < 0 || front == ::getpgrp()) write_fd(control_fd_, sequence);
  }

  int control_fd_ = -1;
  int tty_fd_ = -1;
  bool coloured_ = false;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console() {
  return std::make_unique<TerminalConsole>();
}

}  // namespace bbsquote
