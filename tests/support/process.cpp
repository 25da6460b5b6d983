/*
 * Starts programs for tests and collects what they did. A launch goes through emulated(), then
 * exec_words(), then a fork whose child ends in exec_launch() and never returns to the test. In
 * the parent, run_process() loops over reading output, sending due signals and keys and checking
 * the time limit until the child is reaped; start_process() leaves the reaping to its caller. The
 * bind mount runs its helper programs through start_process(), while the tmpfs uses system calls
 * directly. A refused bind_mount() leaves its reason in a variable that bind_mount_missing()
 * reads.
 */
#include "testing/process.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BBSQUOTE_EMULATOR
#define BBSQUOTE_EMULATOR ""
#endif

namespace bbsquote::testing {
namespace {

/// The ELF machine a program file is built for, or 0 when it is not an ELF file.
Elf64_Half elf_machine(const std::filesystem::path& program) {
  // A file that cannot be opened or is shorter than this header fails the read and gives 0.
  // e_machine lies at the same offset in 32-bit and 64-bit ELF headers, so this one struct serves
  // both.
  Elf64_Ehdr header{};
  std::ifstream in(program, std::ios::binary);
  in.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!in || std::string_view(reinterpret_cast<const char*>(header.e_ident), 4) != ELFMAG) return 0;
  return header.e_machine;
}

// drain() reads until nothing is left, so on a blocking descriptor it would hang and run_process()
// could no longer keep its time limit.
void set_nonblocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // An interrupted read counts as still open, and the next call picks up the rest. End of file
    // and errors such as EIO, which a pseudo-terminal gives once its other side is closed, count
    // as closed.
    return n < 0 && (errno == EAGAIN || errno == EINTR);  // false: closed
  }
}

// `command` as execv takes it. Built before fork: the child of a threaded test may not
// allocate, as another thread can hold the allocator's lock at the fork.
std::vector<char*> exec_words(const std::vector<std::string>& command) {
  // The pointers borrow the strings' storage, so `command` must outlive the result and stay
  // unchanged. execv finds the end of the list by the null pointer.
  std::vector<char*> words;
  for (const auto& word : command) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  return words;
}

// In a new child whose standard files are in place: the rest of `launch`, then its program.
[[noreturn]] void exec_launch(const Launch& launch, const std::vector<char*>& argv) {
  // Drops inherited descriptors from 3 to 255, among them the child's copies of the pipe ends. If
  // it kept the write end of its own stdin, it would never read end of file there.
  for (int fd = 3; fd < 256; ++fd) ::close(fd);
  // As a shell leaves them: a test that ignores a signal can hide what its default does.
  for (const int s : {SIGXFSZ, SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
    ::signal(s, SIG_DFL);
  }
  // Both the soft and the hard limit are set. A write past the limit raises SIGXFSZ, whose default
  // action was restored just above.
  if (launch.file_size_limit) {
    const rlimit r{*launch.file_size_limit, *launch.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  if (launch.user) {
    // Groups and group id must go first, as after setuid the process no longer has the right to
    // change them. The exit statuses tell the failures apart: 125 for the user, 126 for the
    // directory, 127 for the program.
    if (::setgroups(0, nullptr) != 0 || ::setgid(launch.user->second) != 0 ||
        ::setuid(launch.user->first) != 0) {
      ::_exit(125);
    }
  }
  if (::chdir(launch.directory.c_str()) != 0) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

std::vector<std::string> emulated(std::vector<std::string> argv) {
  const std::string emulator = BBSQUOTE_EMULATOR;
  // A script is no ELF file and gives 0, which differs from the machine of the running test, so it
  // is started directly.
  if (emulator.empty() || argv.empty() ||
      elf_machine(argv.front()) != elf_machine("/proc/self/exe")) {
    return argv;
  }
  argv.insert(argv.begin(), emulator);
  return argv;
}

std::string shell_command(const std::string& program) {
  std::string line;
  for (const auto& word : emulated({program})) {
    line += (line.empty() ? "'" : " '");
    // Nothing can be escaped inside single quotes, so a quote in a word closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
  }
  return line;
}

Launch launch_in(const std::filesystem::path& directory, std::vector<std::string> argv) {
  Launch launch;
  launch.argv = std::move(argv);
  launch.directory = directory;
  return launch;
}

Outcome run_process(const Launch& launch) {
  // A descriptor that stays -1 marks a channel this launch does not use, and the code below goes
  // by that. With a terminal there is no stdin pipe, and output pipes exist only when
  // stdout_to_terminal is false.
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  if (!launch.terminal || !launch.stdout_to_terminal) {
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  }
  if (!launch.terminal) {
    if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe");
  }
  const std::vector<std::string> command = emulated(launch.argv);
  const std::vector<char*> argv = exec_words(command);
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  pid_t child;
  if (launch.terminal) {
    // 25 rows of 80 columns, the same size as the grid Screen draws on.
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
    // After forkpty the terminal is already on 0, 1 and 2; where output pipes exist they replace
    // it on 1 and 2, and stdin stays the terminal.
    if (err_pipe[1] >= 0) ::dup2(err_pipe[1], 2);
    if (out_pipe[1] >= 0) ::dup2(out_pipe[1], 1);
    exec_launch(launch, argv);
  }
  Outcome outcome;
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (in_pipe[0] >= 0) {
    ::close(in_pipe[0]);
    // With or without input, closing the write end afterwards is what gives the child end of file
    // on stdin.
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
  // Index of the next signal to send. They go out in list order, at most one per pass, so the list
  // should be sorted by time: with entries at 300 ms and 100 ms, the second waits for the first.
  std::size_t signalled = 0;
  while (!done) {
    // The poll waits at most 10 ms, so signals, keys and the time limit are looked at even while
    // the child writes nothing.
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
    // The loop ends with the child itself, not with its pipes closing, so a grandchild that holds
    // a pipe open does not delay the test. Checking this before the time limit lets a child that
    // has just ended keep its own status.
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
        // Noted before the write, so terminal output from this position on is what came after the
        // key.
        outcome.typed_at.push_back(outcome.terminal.size());
        [[maybe_unused]] auto n = ::write(master, keys.data(), keys.size());
      }
    }
  }
  outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // The child may have written between the last drain and its end; those bytes still wait in the
  // pipe.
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

pid_t start_process(const Launch& launch) {
  const std::vector<std::string> command = emulated(launch.argv);
  const std::vector<char*> argv = exec_words(command);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::setsid();
    // This extra descriptor needs no close here, as exec_launch() closes those from 3 up.
    const int null = ::open("/dev/null", O_RDWR);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    exec_launch(launch, argv);
  }
  return child;
}

std::optional<std::pair<uid_t, gid_t>> nobody_user() {
  // The record belongs to the C library and a later lookup may overwrite it, so the two ids are
  // copied out at once.
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return std::pair{nobody->pw_uid, nobody->pw_gid};
}

int exit_status_in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  // _exit skips exit handlers and stdio flushing, so the copy does not repeat output the test had
  // buffered. Only the low 8 bits of the result survive: 256 arrives as 0.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::function<std::string(std::chrono::milliseconds)> key_when_logged(std::filesystem::path log,
                                                                      std::string keys) {
  using namespace std::chrono_literals;
  // Shared pointers, because std::function may be copied and all copies must go on from the same
  // state.
  auto since = std::make_shared<std::optional<std::chrono::milliseconds>>();
  auto last = std::make_shared<std::chrono::milliseconds>(0);
  auto first = std::make_shared<std::string>(std::move(keys));
  return [=](std::chrono::milliseconds now) -> std::string {
    if (!*since) {
      std::error_code none;
      if (!std::filesystem::is_regular_file(log, none) ||
          std::filesystem::file_size(log, none) == 0) {
        return "";
      }
      *since = now;
    }
    // With the log first seen filled at 700 ms, keys are due from 900 ms and again from 1400 ms.
    // Seen at 120 ms, the first waits until 500 ms, as `last` starts at 0.
    if (now - **since < 200ms || now - *last < 500ms) return "";
    *last = now;
    // The given keys go out once; after the clear each later turn types "y".
    std::string k = first->empty() ? "y" : *first;
    first->clear();
    return k;
  };
}

namespace {

// Overwritten by each failing bind_mount() and left as it was by a successful one, so it means
// something only after a null result.
std::string why_no_bind_mount = "no bind mount tried";

// What `command` (a list of words) ended with, its standard files on /dev/null.
int exit_status_of(std::vector<std::string> command) {
  const pid_t child = start_process(launch_in(std::filesystem::current_path(), std::move(command)));
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::filesystem::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The bound includes dirs.size() so that an empty last entry is tried too: in "/bin:" the second
  // round starts at 5 and looks for the bare name in the current directory.
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, colon - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::nullopt;
}

}  // namespace

// Goes on to the next program when one is not found or exits with anything but 0, and stops at the
// first success.
BindMount::~BindMount() {
  // fusermount3 for a user's mount; umount for root's, where fusermount3 may be missing.
  for (const char* unmount : {"fusermount3", "fusermount", "umount"}) {
    if (const auto program = on_path(unmount)) {
      const std::vector<std::string> words =
          std::string_view(unmount) == "umount"
              ? std::vector<std::string>{program->string(), target_.string()}
              : std::vector<std::string>{program->string(), "-u", target_.string()};
      if (exit_status_of(words) == 0) return;
    }
  }
}

std::unique_ptr<BindMount> bind_mount(const std::filesystem::path& source,
                                      const std::filesystem::path& target) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_no_bind_mount = "no usable /dev/fuse";
    return nullptr;
  }
  const auto bindfs = on_path("bindfs");
  if (!bindfs) {
    why_no_bind_mount = "no bindfs (Debian's bindfs package)";
    return nullptr;
  }
  // No cached attributes or names: each open sees the file as it is now, as a network file
  // system's close-to-open rule has it; the kernel's cache of a FUSE mount would otherwise show
  // the other mount's new file at its old length for up to a second.
  if (exit_status_of({bindfs->string(), "--multithreaded", "--enable-lock-forwarding", "-o",
                      "attr_timeout=0,entry_timeout=0,negative_timeout=0", source.string(),
                      target.string()}) != 0) {
    why_no_bind_mount = "bindfs could not mount " + target.string();
    return nullptr;
  }
  // Made only after the mount succeeded, so the destructor does not try to unmount a directory
  // that was refused.
  return std::make_unique<BindMount>(target);
}

std::string bind_mount_missing() {
  return why_no_bind_mount;
}

// MNT_DETACH takes the mount out of the tree at once even if files on it are still open, where a
// plain unmount would fail as busy.
TmpfsMount::~TmpfsMount() {
  ::umount2(target_.c_str(), MNT_DETACH);
}

std::unique_ptr<TmpfsMount> mount_tmpfs(const std::filesystem::path& target,
                                        const std::string& size, std::string& why) {
  if (::geteuid() != 0) {
    why = "mounting a small tmpfs needs root";
    return nullptr;
  }
  if (::mount("tmpfs", target.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
    why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TmpfsMount>(target);
}

}  // namespace bbsquote::testing
