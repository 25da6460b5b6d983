#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "console.h"
#include "terminal_posix.h"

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

// Every write of the console. A run in the background leaves a terminal to the job in front: it
// writes nothing there, and under `stty tostop` a write would stop it.
void write_out(int fd, bool terminal, std::string_view bytes) {
  std::optional<TerminalStopHeld> held;  // a job sent behind since the check writes once, unstopped
  if (terminal) {
    held.emplace();
    if (!may_use_terminal(fd)) return;
  }
  write_fd(fd, bytes);
}

// ANSI numbers its colours in another order than the PC palette.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class TerminalConsole final : public Console {
 public:
  TerminalConsole()
      : lines_on_terminal_(::isatty(STDOUT_FILENO) == 1),
        reports_on_terminal_(::isatty(STDERR_FILENO) == 1) {
    if (lines_on_terminal_) {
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

  void write_line(std::string_view text) override {
    write_out(STDOUT_FILENO, lines_on_terminal_, console_line(text));
  }

  void report(std::string_view message) override {
    write_out(STDERR_FILENO, reports_on_terminal_, diagnostic_line(message, "\n"));
  }

 private:
  void control(std::string_view sequence) {
    if (control_fd_ >= 0) write_out(control_fd_, true, sequence);
  }

  bool lines_on_terminal_;
  bool reports_on_terminal_;
  int control_fd_ = -1;
  int tty_fd_ = -1;
  bool coloured_ = false;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console() {
  return std::make_unique<TerminalConsole>();
}

}  // namespace bbsquote
