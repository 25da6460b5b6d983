// Runs a program of this project as a child process, on pipes or on a pseudo-terminal, and
// interprets what it drew on the terminal.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BBSQUOTE_EMULATOR
#define BBSQUOTE_EMULATOR ""
#endif

namespace bbsquote::testing {

/// The ELF machine a program file is built for, or 0 when it is not an ELF file.
inline Elf64_Half elf_machine(const std::filesystem::path& program) {
  Elf64_Ehdr header{};
  std::ifstream in(program, std::ios::binary);
  in.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!in || std::string_view(reinterpret_cast<const char*>(header.e_ident), 4) != ELFMAG) return 0;
  return header.e_machine;
}

/// What to execute to run `argv`: unchanged, or, in a cross build (where BBSQUOTE_EMULATOR is
/// the program that runs the build's programs here), behind the emulator when argv[0] is built
/// for the machine the tests are built for. Host programs such as /bin/sh run as they are.
inline std::vector<std::string> emulated(std::vector<std::string> argv) {
  const std::string emulator = BBSQUOTE_EMULATOR;
  if (emulator.empty() || argv.empty() ||
      elf_machine(argv.front()) != elf_machine("/proc/self/exe")) {
    return argv;
  }
  argv.insert(argv.begin(), emulator);
  return argv;
}

/// `program` as a word of a /bin/sh command line, behind the emulator where it needs one.
inline std::string shell_command(const std::string& program) {
  std::string line;
  for (const auto& word : emulated({program})) {
    line += (line.empty() ? "'" : " '");
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
  }
  return line;
}

struct Launch {
  std::vector<std::string> argv;  ///< argv[0] is the program's path
  std::filesystem::path directory;
  bool terminal = false;           ///< a pseudo-terminal as controlling terminal and stdin
  bool stdout_to_terminal = true;  ///< with `terminal`: false sends stdout and stderr to pipes
  std::string input;               ///< written to stdin (pipe mode only), then closed
  std::optional<rlim_t> file_size_limit;
  std::optional<std::pair<uid_t, gid_t>> user;  ///< run as this user (needs root)
  /// Called every few milliseconds while the child runs; returns bytes to type on the terminal.
  std::function<std::string(std::chrono::milliseconds elapsed)> keyboard;
  /// Signals sent to the child once it has run this long.
  std::vector<std::pair<std::chrono::milliseconds, int>> signals;
  std::chrono::seconds time_limit{20};
};

struct Outcome {
  std::string out;       ///< standard output (or, when it is the terminal, nothing)
  std::string err;       ///< standard error when it is a pipe
  std::string terminal;  ///< everything written to the terminal
  int exit_status = -1;  ///< -1 when ended by a signal
  int signal = 0;
  std::chrono::milliseconds elapsed{0};
  std::vector<std::size_t> typed_at;  ///< terminal output length at each keystroke
};

inline void set_nonblocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

inline bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);  // false: closed
  }
}

inline Outcome run_process(const Launch& launch) {
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  if (!launch.terminal || !launch.stdout_to_terminal) {
    if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  }
  if (!launch.terminal || !launch.stdout_to_terminal) {
    if (::pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  }
  if (!launch.terminal) {
    if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe");
  }
  // Built before fork: the child of a threaded test may not allocate, as another thread can
  // hold the allocator's lock at the fork.
  const std::vector<std::string> command = emulated(launch.argv);
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  pid_t child;
  if (launch.terminal) {
    winsize size{25, 80, 0, 0};
    child = ::forkpty(&master, nullptr, nullptr, &size);
  } else {
    child = ::fork();
  }
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    if (!launch.terminal) {
      ::setsid();  // no controlling terminal at all
      ::dup2(in_pipe[0], 0);
    }
    if (err_pipe[1] >= 0) ::dup2(err_pipe[1], 2);
    if (out_pipe[1] >= 0) ::dup2(out_pipe[1], 1);
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    if (launch.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit r{*launch.file_size_limit, *launch.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &r);
    }
    if (launch.user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(launch.user->second) != 0 ||
          ::setuid(launch.user->first) != 0) {
        ::_exit(125);
      }
    }
    if (::chdir(launch.directory.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Outcome outcome;
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (in_pipe[0] >= 0) {
    ::close(in_pipe[0]);
    if (!launch.input.empty()) {
      [[maybe_unused]] auto n = ::write(in_pipe[1], launch.input.data(), launch.input.size());
    }
    ::close(in_pipe[1]);
  }
  for (int fd : {out_pipe[0], err_pipe[0], master}) {
    if (fd >= 0) set_nonblocking(fd);
  }
  int status = 0;
  bool done = false;
  std::size_t signalled = 0;
  while (!done) {
    std::vector<pollfd> fds;
    for (int fd : {out_pipe[0], err_pipe[0], master}) {
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), 10);
    if (out_pipe[0] >= 0) drain(out_pipe[0], outcome.out);
    if (err_pipe[0] >= 0) drain(err_pipe[0], outcome.err);
    if (master >= 0) drain(master, outcome.terminal);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (::waitpid(child, &status, WNOHANG) == child) {
      done = true;
    } else if (elapsed > launch.time_limit) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      done = true;
    } else if (signalled < launch.signals.size() && elapsed >= launch.signals[signalled].first) {
      ::kill(child, launch.signals[signalled++].second);
    } else if (master >= 0 && launch.keyboard) {
      const std::string keys = launch.keyboard(elapsed);
      if (!keys.empty()) {
        outcome.typed_at.push_back(outcome.terminal.size());
        [[maybe_unused]] auto n = ::write(master, keys.data(), keys.size());
      }
    }
  }
  outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (out_pipe[0] >= 0) {
    drain(out_pipe[0], outcome.out);
    ::close(out_pipe[0]);
  }
  if (err_pipe[0] >= 0) {
    drain(err_pipe[0], outcome.err);
    ::close(err_pipe[0]);
  }
  if (master >= 0) {
    drain(master, outcome.terminal);
    ::close(master);
  }
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

/// A 25 × 80 text screen that follows the ANSI controls the generator uses: cursor position,
/// erase display and the SGR colours. Colours are kept as ANSI numbers (2 is green).
class Screen {
 public:
  struct Cell {
    char ch = ' ';
    int fg = 7, bg = 0;
  };
  explicit Screen(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1B' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= '@' && bytes[j] <= '~')) ++j;
        if (j >= bytes.size()) break;
        control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j;
      } else if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        row_ = std::min(row_ + 1, 24);
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = {c, fg_, bg_};
        if (++col_ == 80) {
          col_ = 0;
          row_ = std::min(row_ + 1, 24);
        }
      }
    }
  }
  /// `length` characters from (row, column), both from 1.
  std::string text(int row, int column, std::size_t length) const {
    std::string out;
    for (std::size_t k = 0; k < length; ++k) out += cell(row, column + static_cast<int>(k)).ch;
    return out;
  }
  const Cell& cell(int row, int column) const {
    return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
  }
  /// Every cell outside the given rows is blank.
  bool blank_except(std::initializer_list<int> rows) const {
    for (int r = 1; r <= 25; ++r) {
      if (std::find(rows.begin(), rows.end(), r) != rows.end()) continue;
      if (text(r, 1, 80) != std::string(80, ' ')) return false;
    }
    return true;
  }
  int row() const { return row_ + 1; }
  int column() const { return col_ + 1; }
  int fg() const { return fg_; }

 private:
  void control(std::string_view params, char final) {
    std::vector<int> n;
    int value = 0;
    bool any = false;
    for (const char p : params) {
      if (p >= '0' && p <= '9') {
        value = value * 10 + (p - '0');
        any = true;
      } else if (p == ';') {
        n.push_back(any ? value : 0);
        value = 0;
        any = false;
      }
    }
    n.push_back(any ? value : 0);
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp((n.size() > 0 && n[0] ? n[0] : 1) - 1, 0, 24);
        col_ = std::clamp((n.size() > 1 && n[1] ? n[1] : 1) - 1, 0, 79);
        break;
      case 'J':
        if (n[0] == 2) {
          for (auto& r : cells_) r.fill(Cell{' ', fg_, bg_});
        }
        break;
      case 'm':
        for (const int a : n) {
          if (a == 0) fg_ = 7, bg_ = 0;
          if (a >= 30 && a <= 37) fg_ = a - 30;
          if (a >= 40 && a <= 47) bg_ = a - 40;
        }
        break;
      default:
        break;
    }
  }
  std::array<std::array<Cell, 80>, 25> cells_{};
  int row_ = 0, col_ = 0, fg_ = 7, bg_ = 0;
};

}  // namespace bbsquote::testing
