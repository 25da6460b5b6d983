/*
 * Answers a yes-or-no question with another user's rights by forking a child that gives up root
 * for that user and then asks. The parent looks up the user and the current directory before the
 * fork, so a failure there is thrown directly. The child sends one tagged message through a pipe,
 * and the parent reads it to the end, reaps the child and turns the tag back into an Answer or a
 * Failure. Separately, a chown command is composed for the process's own effective user.
 */
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "as_user.h"
#include "descriptor_posix.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

// The child's message: one byte for how it ended, then the text.
constexpr char kYes = 'y', kNo = 'n', kFailed = 'f';

struct User {
  std::string name;
  uid_t uid;
  gid_t gid;
};

User find_user(const std::string& name) {
  std::vector<char> buffer(1 << 14);
  passwd entry{};
  passwd* found = nullptr;
  int error = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  // A number names the user whose id it is, as User= takes it.
  if (!found && error == 0 && !name.empty() &&
      name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10) {
    // The name lookup comes first, so an account literally called "1000" wins over user id 1000.
    // At most nine digits get here, so the largest value, 999999999, fits the id type and stoul
    // cannot overflow.
    error = ::getpwuid_r(static_cast<uid_t>(std::stoul(name)), &entry, buffer.data(), buffer.size(),
                         &found);
  }
  if (error != 0) throw system_failure("user " + name, error);
  if (!found) throw Failure("no user \"" + name + "\" on this system");
  return {entry.pw_name, entry.pw_uid, entry.pw_gid};
}

std::string current_directory() {
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) throw system_failure(".", errno);
  return buffer.data();
}

// In the child: becomes the user for good (a failure to is the end of the child), enters the
// directory as the user, and asks.
std::string ask_as(const User& user, const std::string& directory,
                   const std::function<Answer()>& question) {
  // The order matters: setting the groups needs root, which setuid gives up, so setuid comes last.
  if (::initgroups(user.name.c_str(), user.gid) != 0 || ::setgid(user.gid) != 0 ||
      ::setuid(user.uid) != 0) {
    return kFailed + ("cannot become the user " + user.name + ": " + std::strerror(errno));
  }
  // For a user other than root, say id 1000, setuid(0) has to fail here; success would mean root
  // can still be regained.
  if (::getuid() != user.uid || ::geteuid() != user.uid || ::getgid() != user.gid ||
      ::getegid() != user.gid || (user.uid != 0 && ::setuid(0) == 0)) {
    return kFailed + ("cannot become the user " + user.name + " for good");
  }
  // The inherited working directory stays usable whatever its permissions, so entering it again by
  // path tests the user's own access to it.
  if (::chdir(directory.c_str()) != 0) {
    return kFailed + (system_failure(directory, errno).what() +
                      (" (the user " + user.name + " cannot enter the board's directory)"));
  }
  try {
    const Answer answer = question();
    return (answer.yes ? kYes : kNo) + answer.text;
  } catch (const Failure& failure) {
    return kFailed + std::string(failure.what());
  } catch (const std::bad_alloc&) {
    return kFailed + std::string("out of memory");
  }
}

}  // namespace

Answer answer_as_user(const std::string& name, const std::function<Answer()>& question) {
  if (::geteuid() != 0) {
    throw Failure("--user " + name + " needs root, to take that user's ids: run it as root, or " +
                  "leave --user out to check as yourself");
  }
  const User user = find_user(name);
  const std::string directory = current_directory();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw system_failure("pipe", errno);
  Descriptor reading(ends[0]), writing(ends[1]);
  // What is buffered would otherwise be written twice, once by each process.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw system_failure("fork", errno);
  if (pid == 0) {
    reading.reset();
    try {
      write_all(writing.get(), ask_as(user, directory, question), "pipe");
    } catch (...) {
      ::_exit(1);
    }
    // Nothing of the parent's (buffers, destructors) is run twice.
    ::_exit(0);
  }
  // The read below ends only when every write end is closed, so the parent's copy must go first or
  // it would wait forever.
  writing.reset();
  std::string message;
  try {
    message = read_to_end(reading.get(), "pipe");
  } catch (const Failure&) {
    // An unreadable message counts as none, so the child is still waited for before the failure is
    // thrown.
    message.clear();
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw system_failure("waitpid", errno);
  }
  // This also guarantees the tag byte that substr and front rely on; an answer with empty text
  // still has length one.
  if (message.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw Failure("the check as the user " + user.name + " ended without an answer");
  }
  const std::string text = message.substr(1);
  if (message.front() == kFailed) throw Failure(text);
  return {text, message.front() == kYes};
}

std::string grant_write_command(const std::string& path) {
  const uid_t uid = ::geteuid();
  std::string name = std::to_string(uid);
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // Without a passwd entry the numeric id stays as the name, which chown accepts too.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    name = found->pw_name;
  }
  return "chown " + name + ": " + path;
}

}  // namespace bbsquote::tool
