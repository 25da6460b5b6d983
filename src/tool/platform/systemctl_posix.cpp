/*
 * Runs "systemctl show" in a child process and gives back either its output or one line saying why
 * there is none. has_systemctl and show_unit share one lookup of the program, while
 * installed_package_unit starts nothing and only looks for the unit file on disk. Trouble with
 * pipes, fork or waiting throws; a missing or failing systemctl is an ordinary result with no
 * output.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "descriptor_posix.h"
#include "systemctl.h"

namespace bbsquote::tool {
namespace {

constexpr const char* kSystemctl[] = {"/usr/bin/systemctl", "/bin/systemctl"};
constexpr const char* kUnitDirectories[] = {"/lib/systemd/system", "/usr/lib/systemd/system"};
constexpr std::string_view kPackageUnit = "bbsquote@.service";

// The first line systemctl wrote on its standard error, which says why it gave up.
std::string first_line(const std::string& text) {
  // Without a newline find gives npos, and substr then takes the whole text.
  std::string line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

const char* systemctl_program() {
  for (const char* candidate : kSystemctl) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return nullptr;
}

}  // namespace

bool has_systemctl() {
  return systemctl_program() != nullptr;
}

UnitShown show_unit(const std::string& unit, const std::vector<std::string>& properties) {
  const char* program = systemctl_program();
  if (program == nullptr) return {std::nullopt, "no systemctl in /usr/bin or /bin"};
  std::string wanted = "--property=";
  for (const auto& property : properties) {
    // Comparing addresses, not text, finds the first element: A and B give "--property=A,B".
    wanted += (&property == &properties.front() ? "" : ",") + property;
  }
  // A unit name that starts with '-' stays a name after "--".
  const char* argv[] = {program, "show", "--no-pager", wanted.c_str(), "--", unit.c_str(), nullptr};
  // Its messages in plain English, and none of the caller's SYSTEMD_* settings.
  const char* envp[] = {"LC_ALL=C", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", nullptr};
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw system_failure("systemctl", errno);
  Descriptor out_read(out[0]), out_write(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) throw system_failure("systemctl", errno);
  Descriptor err_read(err[0]), err_write(err[1]);
  const pid_t pid = ::fork();
  if (pid < 0) throw system_failure("systemctl", errno);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    // The copies made by dup2 lack the close-on-exec flag, so 0, 1 and 2 survive execve while the
    // original pipe ends close.
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out_write.get(), 1) < 0 ||
        ::dup2(err_write.get(), 2) < 0) {
      ::_exit(127);
    }
    ::execve(program, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    ::_exit(127);
  }
  // The parent must drop its write ends, or the reads below would never meet the end of the pipes.
  out_write.reset();
  err_write.reset();
  // What it says is a few hundred bytes, well within a pipe's buffer: stdout first is safe.
  const std::string output = read_to_end(out_read.get(), "systemctl");
  const std::string errors = read_to_end(err_read.get(), "systemctl");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw system_failure("systemctl", errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {output, ""};
  std::string why = first_line(errors);
  // A child that fails before or in execve writes nothing and exits with 127, so the status has to
  // serve as the reason.
  if (why.empty()) {
    why = WIFEXITED(status)
              ? std::string(program) + " ended with status " + std::to_string(WEXITSTATUS(status))
              : std::string(program) + " was ended by a signal";
  }
  return {std::nullopt, why};
}

std::optional<std::string> installed_package_unit() {
  for (const char* directory : kUnitDirectories) {
    const std::string path = std::string(directory) + "/" + std::string(kPackageUnit);
    if (::access(path.c_str(), F_OK) == 0) return std::string(kPackageUnit);
  }
  return std::nullopt;
}

}  // namespace bbsquote::tool
