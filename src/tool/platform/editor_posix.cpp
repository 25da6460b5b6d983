#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "descriptor_posix.h"
#include "editor_platform.h"
#include "failure.h"
#include "process.h"

namespace bbsquote::tool::platform {

// Debian's own choice of editor honours VISUAL, EDITOR and the system's alternatives.
const std::vector<std::string> kFallbackEditors = {"sensible-editor", "vi"};

namespace {

// The name ends in .txt so that an editor takes it for plain text.
constexpr const char* kFileName = "quotes.txt";

// A directory where only the user (and root) can put or take away a name: the user's or
// root's, and either closed to others' writes or sticky, as /tmp is.
std::optional<std::string> unsafe_directory(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return std::nullopt;  // mkdtemp says why
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    return directory + " belongs to the user " + std::to_string(st.st_uid);
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    return directory + " can be written by other users and has no sticky bit";
  }
  return std::nullopt;
}

// The private directory a signal that ends the tool removes, with the text in it, while the text
// is not yet handed back: held where the signal's handler can read it.
std::atomic<int> ending_directory_fd{-1};
char ending_directory[PATH_MAX];

void remove_on_ending() {
  const int directory = ending_directory_fd.load();
  if (directory < 0) return;
  ::unlinkat(directory, kFileName, 0);
  ::rmdir(ending_directory);
}

}  // namespace

bool command_exists(const std::string& command) {
  const auto runnable = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (command.find('/') != std::string::npos) return runnable(command);
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (runnable((entry.empty() ? std::string(".") : std::string(entry)) + "/" + command)) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

PrivateFile make_private_file(std::string_view text) {
  const char* base = std::getenv("TMPDIR");
  const std::string directory = base != nullptr && *base != '\0' ? base : "/tmp";
  // Another user who can rename in it could hand the editor a file of theirs.
  if (const auto unsafe = unsafe_directory(directory)) {
    throw Failure(*unsafe +
                  ", so the text to edit is not put there: set TMPDIR to a directory "
                  "of your own");
  }
  PrivateFile file;
  file.directory = directory + "/bbsquote-edit-XXXXXX";
  if (::mkdtemp(file.directory.data()) == nullptr) throw system_failure(file.directory, errno);
  file.path = file.directory + "/" + kFileName;
  try {
    file.directory_fd =
        ::open(file.directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (file.directory_fd < 0) throw system_failure(file.directory, errno);
    struct stat st {};
    if (::fstat(file.directory_fd, &st) != 0) throw system_failure(file.directory, errno);
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
      throw Failure(file.directory + " is not the private directory that was made");
    }
    Descriptor fd(::openat(file.directory_fd, kFileName,
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw system_failure(file.path, errno);
    if (::fchmod(fd.get(), 0600) != 0) throw system_failure(file.path, errno);
    write_all(fd.get(), text, file.path);
    if (::close(fd.release()) != 0) throw system_failure(file.path, errno);
    if (file.directory.size() < sizeof ending_directory) {
      std::memcpy(ending_directory, file.directory.c_str(), file.directory.size() + 1);
      ending_directory_fd = file.directory_fd;
      restore_before_ending(remove_on_ending);
    }
  } catch (...) {
    remove_private_file(file);
    throw;
  }
  return file;
}

std::optional<ReadChunk> open_edited(const PrivateFile& file) {
  const int fd =
      ::openat(file.directory_fd, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0 && errno == ELOOP) throw Failure(file.path + " is a link now; it is not read");
  if (fd < 0) throw system_failure(file.path, errno);
  auto descriptor = std::make_shared<Descriptor>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw system_failure(file.path, errno);
  if (!S_ISREG(st.st_mode)) throw Failure(file.path + " is no regular file now; it is not read");
  if (st.st_uid != ::geteuid()) {
    throw Failure(file.path + " belongs to the user " + std::to_string(st.st_uid) +
                  " now; it is not read");
  }
  return [descriptor, path = file.path](std::span<char> buffer) {
    for (;;) {
      const ssize_t n = ::read(descriptor->get(), buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw system_failure(path, errno);
    }
  };
}

void remove_private_file(PrivateFile& file) {
  if (file.directory_fd >= 0 && file.directory_fd == ending_directory_fd) {
    restore_before_ending(nullptr);
    ending_directory_fd = -1;
  }
  if (file.directory_fd >= 0) {
    // What the editor left beside the file (a backup, a swap file) goes with it.
    std::vector<std::string> left;
    try {
      each_name_in(file.directory_fd, ".", [&left](std::string_view name) {
        if (name != "." && name != "..") left.emplace_back(name);
      });
    } catch (const Failure&) {
      // Nothing more can be found to remove; the directory stays if it is not empty.
    }
    for (const std::string& name : left) ::unlinkat(file.directory_fd, name.c_str(), 0);
    ::close(file.directory_fd);
    file.directory_fd = -1;
  }
  if (!file.directory.empty()) ::rmdir(file.directory.c_str());
  file.directory.clear();
}

namespace {

// The signals that end the tool while the editor runs and are not ignored (nohup ignores
// SIGHUP): they are waited for with the editor's end, not delivered.
sigset_t ending_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int s : {SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaddset(&set, s);
  }
  return set;
}

// The terminal passed from the process group `from` to `to`, where `from` has it.
void hand_terminal(pid_t from, pid_t to) {
  if (::isatty(STDIN_FILENO) != 0 && ::tcgetpgrp(STDIN_FILENO) == from) {
    ::tcsetpgrp(STDIN_FILENO, to);
  }
}

std::string how_it_ended(int status) {
  if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const char* name = ::strsignal(signal);
  return "signal " + std::to_string(signal) +
         (name != nullptr ? std::string(" (") + name + ")" : "");
}

}  // namespace

std::optional<std::string> run_editor(const std::string& command, PrivateFile& file) {
  // A Ctrl-C or Ctrl-\ typed in the editor is the editor's, as system() has it.
  struct sigaction ignore {
  }, old_int{}, old_quit{}, default_child{}, old_child{};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  default_child.sa_handler = SIG_DFL;
  ::sigemptyset(&default_child.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  ::sigaction(SIGCHLD, &default_child, &old_child);  // an ignored SIGCHLD would reap the editor
  const sigset_t ending = ending_signals();
  sigset_t held = ending, old_mask;
  ::sigaddset(&held, SIGCHLD);
  ::sigaddset(&held, SIGTTOU);  // for handing the terminal over and back
  ::sigprocmask(SIG_BLOCK, &held, &old_mask);
  const auto restore = [&] {
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGCHLD, &old_child, nullptr);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
  };
  // The editor gets a process group of its own, so that it can be ended with all it started,
  // and the terminal with it, as a shell gives a job.
  const pid_t own = ::getpgrp();
  // The command as the shell reads it ("emacs -nw" works); the path goes in as an argument.
  const std::string script = command + " \"$@\"";
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    restore();
    throw system_failure(command, error);
  }
  if (child == 0) {
    ::setpgid(0, 0);
    hand_terminal(own, ::getpid());
    restore();
    ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", file.path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);  // as well as the child, whichever runs first
  hand_terminal(own, child);
  sigset_t waited = ending;
  ::sigaddset(&waited, SIGCHLD);
  int status = 0;
  int ended_by = 0;
  for (;;) {
    // The editor's end is looked for at each SIGCHLD, and now and then besides.
    const timespec step{0, 200'000'000};
    const int s = ::sigtimedwait(&waited, nullptr, &step);
    if (s > 0 && ::sigismember(&ending, s) == 1) {
      ended_by = s;
      break;
    }
    const pid_t done = ::waitpid(child, &status, WNOHANG | WUNTRACED);
    if (done < 0 && errno != EINTR) {
      const int error = errno;
      hand_terminal(child, own);
      restore();
      throw system_failure(command, error);
    }
    if (done != child) continue;
    if (!WIFSTOPPED(status)) break;
    // The editor stopped itself (Ctrl-Z): the tool stops too, and both go on together.
    hand_terminal(child, own);
    ::raise(SIGTSTP);
    hand_terminal(own, child);
    ::killpg(child, SIGCONT);
  }
  if (ended_by != 0) {
    // The editor and what it started end first, given a moment to, then its file goes.
    ::killpg(child, SIGTERM);
    ::killpg(child, SIGCONT);
    bool gone = false;
    for (int tries = 0; tries < 20 && !gone; ++tries) {
      const timespec step{0, 100'000'000};
      sigset_t child_only;
      ::sigemptyset(&child_only);
      ::sigaddset(&child_only, SIGCHLD);
      ::sigtimedwait(&child_only, nullptr, &step);
      gone = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!gone) {
      ::killpg(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    hand_terminal(child, own);
    remove_private_file(file);
    restore();
    ::raise(ended_by);
    // A handler of the caller's that does not end the process leaves the edit undone.
    throw Failure("the edit was ended by signal " + std::to_string(ended_by) +
                  "; nothing was changed");
  }
  hand_terminal(child, own);
  restore();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return how_it_ended(status);
}

}  // namespace bbsquote::tool::platform
