#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "as_user.h"
#include "command.h"
#include "descriptor_posix.h"
#include "failure.h"
#include "phrasing.h"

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
  if (::initgroups(user.name.c_str(), user.gid) != 0 || ::setgid(user.gid) != 0 ||
      ::setuid(user.uid) != 0) {
    return kFailed + ("cannot become the user " + user.name + ": " + std::strerror(errno));
  }
  if (::getuid() != user.uid || ::geteuid() != user.uid || ::getgid() != user.gid ||
      ::getegid() != user.gid || (user.uid != 0 && ::setuid(0) == 0)) {
    return kFailed + ("cannot become the user " + user.name + " for good");
  }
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

// The child ended for good, and reaped.
void end_child(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// What the child writes to `reading` until it closes it, read while watching that it neither
// stops nor takes longer than `patience`: either ends it, as a Failure.
std::string await_answer(pid_t pid, int reading, const std::string& name,
                         std::chrono::milliseconds patience, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string message;
  bool ended = false;
  for (;;) {
    int now = 0;
    if (!ended && ::waitpid(pid, &now, WNOHANG | WUNTRACED) == pid) {
      if (WIFSTOPPED(now)) {
        end_child(pid);
        throw Failure("the check as the user " + name + " was stopped (signal " +
                      std::to_string(WSTOPSIG(now)) + "), so it was ended without an answer");
      }
      ended = true;
      status = now;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (!ended) end_child(pid);
      throw Failure("the check as the user " + name + " gave no answer in " +
                    count_of(static_cast<std::size_t>(patience.count() / 1000), "second") +
                    ", so it was ended");
    }
    // Looked at again every little while, for a stop that closes nothing.
    pollfd watched{reading, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) throw system_failure("poll", errno);
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(reading, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      message.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // The end, or a read error: no more of an answer.
    while (!ended && ::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) throw system_failure("waitpid", errno);
    }
    return message;
  }
}

}  // namespace

Answer answer_as_user(const std::string& name, const std::function<Answer()>& question,
                      std::chrono::milliseconds patience) {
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
  writing.reset();
  int status = 0;
  const std::string message = await_answer(pid, reading.get(), user.name, patience, status);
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
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    name = found->pw_name;
  }
  // The user's own file or directory needs only its owner's write bit; anyone else's needs the
  // user as its owner, and the bit too where the owner lacks it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "chown " + name + ": " + path;
  if (st.st_uid == uid) return "chmod u+w " + path;
  return "chown " + name + ": " + path + ((st.st_mode & S_IWUSR) ? "" : " && chmod u+w " + path);
}

std::vector<std::string> write_refused_words() {
  std::vector<std::string> words;
  for (const int errnum : {EACCES, EPERM}) {
    words.push_back(std::string(system_failure("", errnum).what()).substr(2));  // past ": "
  }
  return words;
}

}  // namespace bbsquote::tool
