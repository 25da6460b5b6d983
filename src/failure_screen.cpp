#include "failure_screen.h"

#include <algorithm>
#include <exception>

#include "board_files.h"
#include "byte_strings.h"
#include "dos_path.h"
#include "failure.h"
#include "record_file.h"

namespace bbsquote {
namespace {
constexpr std::uint64_t kLogTail = 128;
constexpr char kEndOfText = '\x1A';
}  // namespace

std::string failure_message(std::string_view tested_file_name) {
  std::string message = "ERROR Can Not Find ";
  message += tested_file_name;
  return message;
}

std::uint64_t log_write_offset(std::uint64_t size, std::string_view tail) {
  const auto mark = tail.find(kEndOfText);
  return mark == std::string_view::npos ? size : size - tail.size() + mark;
}

std::unique_ptr<File> open_log(FileSystem& files, const std::string& path) {
  return files.open(path, OpenMode::update_create);
}

void append_log_line(File& log, std::string_view line) {
  std::string entry(line);
  entry += kCrLf;
  // Anyone who can read the log can hold its lock. Without it the line still goes in, where the
  // mark puts it.
  const bool locked = log.lock(kLogLockPatience);
  std::uint64_t size = log.size();
  const std::uint64_t start = size - std::min(size, kLogTail);
  const std::string tail = read_bytes(log, start, static_cast<std::size_t>(size - start));
  size = start + tail.size();  // the file may have been cut short by another program meanwhile
  const std::uint64_t at = log_write_offset(size, tail);
  if (!locked && at == size) {
    // At the very end in one write, which no other run's line can split.
    log.append(entry);
  } else {
    // What lies beyond the line stays: a record padded with marks keeps them for the next line.
    log.write_at(at, entry);
  }
  log.close();
}

void fail(FileSystem& files, Console& console, Keyboard& keyboard, DosNames& names,
          std::string_view tested_file_name) {
  const std::string message = failure_message(tested_file_name);
  console.move_to(6, 20);
  console.set_colour(2, 0);
  console.write_line(message);
  console.move_to(8, 20);
  console.write_line("Please Make sure all files are Present!");
  auto log = open_log(files, names.find(kErrorLogName));
  // The line is written before the wait, so that a run ended during it keeps its line; when it
  // cannot be stored, that shows once the wait is over.
  std::exception_ptr unstored;
  try {
    append_log_line(*log, message);
  } catch (const Failure&) {
    unstored = std::current_exception();
  }
  log.reset();  // its lock is not held through the wait
  keyboard.wait_for_key(kFailureWait);
  if (unstored) std::rethrow_exception(unstored);
}

}  // namespace bbsquote
