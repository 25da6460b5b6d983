// Runs a program of this project as a child process, on pipes or on a pseudo-terminal, and
// interprets what it drew on the terminal.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/screen.h"

namespace bbsquote::testing {

/// What to execute to run `argv`: unchanged, or, in a cross build (where the build names the
/// program that runs its programs here), behind the emulator when argv[0] is built for the
/// machine the tests are built for. Host programs such as /bin/sh run as they are.
std::vector<std::string> emulated(std::vector<std::string> argv);

/// `program` as a word of a /bin/sh command line, behind the emulator where it needs one.
std::string shell_command(const std::string& program);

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

/// A launch of `argv` in `directory`, the rest of it as Launch has it.
Launch launch_in(const std::filesystem::path& directory, std::vector<std::string> argv);

/// Runs `launch` to its end (or its time limit) and returns what it did.
Outcome run_process(const Launch& launch);

/// Starts the program of `launch` with its standard files on /dev/null and no controlling
/// terminal, and returns its process id: for a test that signals it at a finer moment than
/// Launch::signals can and waits for it itself. Of `launch` only argv, directory,
/// file_size_limit and user apply.
pid_t start_process(const Launch& launch);

/// The user "nobody", for Launch::user and for files owned by another user; none where the system
/// has no such user.
std::optional<std::pair<uid_t, gid_t>> nobody_user();

/// For Launch::keyboard: types a key once the run has written its line to the log at `log` and so
/// is waiting, and again every half second in case a key came too early; `keys` is typed the
/// first time.
std::function<std::string(std::chrono::milliseconds)> key_when_logged(std::filesystem::path log,
                                                                      std::string keys = "x");

/// Runs `body` in a forked copy of the test and returns its result as the copy's exit status,
/// or -1 when a signal ended it: for code that must run under limits the test cannot take on.
int exit_status_in_child(const std::function<int()>& body);

/// A FUSE mount of one directory at another by bindfs, which passes locks on to the directory
/// below as its own process's, with nothing cached; unmounted when destroyed.
class BindMount {
 public:
  explicit BindMount(std::filesystem::path target) : target_(std::move(target)) {}
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

 private:
  std::filesystem::path target_;
};

/// `source` mounted at `target`, or nothing where it cannot be (no /dev/fuse, no bindfs, a
/// mount refused); bind_mount_missing() then says why.
std::unique_ptr<BindMount> bind_mount(const std::filesystem::path& source,
                                      const std::filesystem::path& target);
std::string bind_mount_missing();

/// A tmpfs of `size` (as mount's size= takes it) mounted at `target` until it goes; nothing
/// where it cannot be mounted (not root, mounts refused), the reason then in `why`.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::filesystem::path target) : target_(std::move(target)) {}
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

 private:
  std::filesystem::path target_;
};
std::unique_ptr<TmpfsMount> mount_tmpfs(const std::filesystem::path& target,
                                        const std::string& size, std::string& why);

}  // namespace bbsquote::testing
