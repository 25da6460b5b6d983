#include "failure_screen.h"

#include <algorithm>

#include "board_files.h"
#include "byte_strings.h"
#include "dos_path.h"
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

void append_log_line(FileSystem& files, const std::string& path, std::string_view line) {
  auto log = files.open(path, OpenMode::update_create);
  std::string entry(line);
  entry += kCrLf;
  // Anyone who can read the log can hold its lock. Without it the line still goes in, at the
  // end in one write, which no other run's line can split.
  if (!log->lock(kLogLockPatience)) {
    log->append(entry);
    log->close();
    return;
  }
  std::uint64_t size = log->size();
  const std::uint64_t start = size - std::min(size, kLogTail);
  const std::string tail = read_bytes(*log, start, static_cast<std::size_t>(size - start));
  size = start + tail.size();  // the file may have been cut short by another program meanwhile
  const std::uint64_t offset = log_write_offset(size, tail);
  log->write_at(offset, entry);
  // Old bytes after a mark that outlast the new line would leave a fragment behind it.
  if (offset + entry.size() < size) log->truncate(offset + entry.size());
  log->close();
}

void fail(FileSystem& files, Console& console, Keyboard& keyboard,
          std::string_view tested_file_name) {
  const std::string message = failure_message(tested_file_name);
  console.move_to(6, 20);
  console.set_colour(2, 0);
  console.write_line(message);
  console.move_to(8, 20);
  console.write_line("Please Make sure all files are Present!");
  append_log_line(files, find_dos_name(files, kErrorLogName), message);
  keyboard.wait_for_key(kFailureWait);
}

}  // namespace bbsquote
