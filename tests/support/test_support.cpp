/*
 * Helpers shared by the tests: they make byte strings readable in failure messages, read and write
 * whole files, give directories and links the owner, mode or age a case needs, and hold a file
 * lock against the code under test. same_bytes() finds where two strings part and has hex_window()
 * show both sides of that place. Ownership is changed only when running as root.
 */
#include "testing/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "board_lock.h"
#include "failure.h"

namespace bbsquote::testing {

std::string hex_window(std::string_view bytes, std::size_t offset) {
  std::ostringstream out;
  // Guards the unsigned subtraction, which would wrap below 16. For offset 20 in 100 bytes, bytes
  // 4 to 35 are shown with byte 20 in brackets.
  const std::size_t from = offset < 16 ? 0 : offset - 16;
  const std::size_t to = std::min(bytes.size(), offset + 16);
  char buffer[8];
  for (std::size_t i = from; i < to; ++i) {
    std::snprintf(buffer, sizeof buffer, i == offset ? "[%02X]" : " %02X",
                  static_cast<unsigned char>(bytes[i]));
    out << buffer;
  }
  return out.str();
}

std::string case_name(std::size_t index, std::string_view words) {
  std::string name = std::to_string(index) + "_";
  // Index 3 with "no quote!" gives "3_no_quote_"; the index keeps names distinct when their words
  // come out alike. The cast is needed because isalnum is undefined for negative values.
  for (const char c : words) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  char buffer[8];
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so that text already holding \x0A cannot be confused with
    // an escaped line feed.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
      out += buffer;
    }
  }
  return out;
}

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // When one string is the start of the other, this stops at the shorter one's length: "abc" and
  // "abcd" differ at byte 3, and the shorter window then has no bracketed byte.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return ::testing::AssertionFailure()
         << "first difference at byte " << i << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected:" << hex_window(expected, i)
         << "\n  actual:  " << hex_window(actual, i);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, just like an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void share_with_group(const std::filesystem::path& directory) {
  if (::geteuid() == 0 && ::chown(directory.c_str(), 0, kBoardGid) != 0) {
    throw std::runtime_error("chown " + directory.string());
  }
  // The leading 2 is the set-group-ID bit: files made in the directory take its group. chmod,
  // unlike a mode given at creation, is not cut by the umask.
  if (::chmod(directory.c_str(), 02775) != 0)
    throw std::runtime_error("chmod " + directory.string());
}

void neighbours_link(const std::filesystem::path& target, const std::filesystem::path& at) {
  std::filesystem::create_symlink(target, at);
  // lchown changes the link itself; chown would follow it to the target.
  if (::geteuid() == 0 && ::lchown(at.c_str(), kNeighbourUid, kBoardGid) != 0) {
    throw std::runtime_error("lchown " + at.string());
  }
}

bool any_file_holds(const std::filesystem::path& directory, std::string_view bytes) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // is_regular_file() follows links, so links are ruled out first.
    if (!entry.is_symlink() && entry.is_regular_file() &&
        read_file(entry.path()).find(bytes) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void age(const std::filesystem::path& path, std::chrono::seconds by) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // The first entry is the access time and the second the modification time; both move back
  // equally. A link is aged itself, not its target.
  times[0].tv_sec -= by.count();
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

RangeLock::RangeLock(const std::filesystem::path& path, bool shared) {
  // A write lock needs a descriptor open for writing, and only that case creates the file. A
  // shared lock on a missing file leaves held_ unset here.
  fd_ = ::open(path.c_str(), (shared ? O_RDONLY : O_RDWR | O_CREAT) | O_CLOEXEC, 0660);
  if (fd_ < 0) return;
  // Zeroed because open file description locks require l_pid to be 0.
  struct flock range {};
  range.l_type = shared ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kLockOffset);
  range.l_len = static_cast<off_t>(kLockLength);
  // Such a lock belongs to this open, not to the process, so it conflicts with another open of the
  // file even within the same test. The call does not wait; a conflict just makes held_ false.
  held_ = ::fcntl(fd_, F_OFD_SETLK, &range) == 0;
}

void RangeLock::release() {
  // Closing the descriptor gives up the lock, and setting it to -1 makes a second call do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
}

// Only a Failure is turned into text; any other exception passes on to the caller.
std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

}  // namespace bbsquote::testing
