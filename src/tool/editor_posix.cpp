#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "descriptor_posix.h"
#include "editor_platform.h"
#include "failure.h"

namespace bbsquote::tool::platform {

const char* const kDefaultEditor = "vi";

std::string make_private_file(std::string_view text) {
  const char* directory = std::getenv("TMPDIR");
  std::string path = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  // The name ends in .txt so that an editor takes it for plain text.
  path += "/bbsquote-edit-XXXXXX.txt";
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) throw system_failure(path, errno);
  try {
    if (::fchmod(fd, 0600) != 0) throw system_failure(path, errno);
    write_all(fd, text, path);
    if (::close(fd) != 0) {
      ::unlink(path.c_str());
      throw system_failure(path, errno);
    }
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  return path;
}

std::optional<std::string> run_editor(const std::string& command, const std::string& path) {
  // A Ctrl-C or Ctrl-\ typed in the editor is the editor's, as system() has it.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  const auto restore = [&] {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
  };
  // The command as the shell reads it ("emacs -nw" works); the path goes in as an argument.
  const std::string script = command + " \"$@\"";
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    restore();
    throw system_failure(command, error);
  }
  if (child == 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      const int error = errno;
      restore();
      throw system_failure(command, error);
    }
  }
  restore();
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return "status " + std::to_string(WEXITSTATUS(status));
  }
  const int signal = WTERMSIG(status);
  const char* name = ::strsignal(signal);
  return "signal " + std::to_string(signal) +
         (name != nullptr ? std::string(" (") + name + ")" : "");
}

void remove_private_file(const std::string& path) {
  ::unlink(path.c_str());
}

}  // namespace bbsquote::tool::platform
