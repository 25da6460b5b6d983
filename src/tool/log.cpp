/*
 * Shows the end of the error log or empties it. setup_log() binds the options to log_command(),
 * which calls run_log() to count the lines and keep the last few, or run_clear_log(), which counts
 * through run_log() before it truncates. The log is read in chunks and long lines are cut, so
 * memory depends on the number of lines asked for, not on the file's size.
 */
#include "log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "board_files.h"
#include "command_line.h"
#include "dos_path.h"
#include "failure.h"
#include "path_parts.h"

namespace bbsquote::tool {
namespace {

// More than any line the generator writes; a longer one is shown cut short.
constexpr std::size_t kLongestLineShown = 512;
// The generator holds the lock for one short write.
constexpr std::chrono::milliseconds kLockPatience{5000};

}  // namespace

LogTail run_log(Context& context, std::size_t count) {
  const std::string path = find_dos_name(context.files, kErrorLogName);
  LogTail tail;
  if (!context.files.regular_file_size(path)) return tail;
  tail.exists = true;
  auto file = context.files.open(path, OpenMode::read);
  std::deque<std::string> last;
  std::string line;
  bool cut = false;
  std::string chunk(1 << 16, '\0');
  for (std::uint64_t offset = 0;;) {
    const std::size_t n = file->read_at(offset, chunk);
    if (n == 0) break;
    offset += n;
    // A line can run over the end of a chunk; line and cut then carry its start into the next one.
    for (std::size_t i = 0; i < n;) {
      const char* start = chunk.data() + i;
      const auto* end = static_cast<const char*>(std::memchr(start, '\n', n - i));
      const std::size_t length = end == nullptr ? n - i : static_cast<std::size_t>(end - start);
      // With 500 bytes held and 20 to come, room is 12: twelve are added, the rest are dropped and
      // cut is set. Once line is full, room is 0.
      const std::size_t room = kLongestLineShown - std::min(line.size(), kLongestLineShown);
      line.append(start, std::min(length, room));
      cut = cut || length > room;
      i += length + 1;
      if (end == nullptr) continue;
      ++tail.lines;
      // A cut line's last byte comes from its middle, so a carriage return there is not part of
      // the line's end.
      if (line.ends_with('\r') && !cut) line.pop_back();
      if (cut) line += "...";
      // With count 0 lines are only counted; the test also keeps pop_front() off an empty deque,
      // whose size would equal count.
      if (count > 0) {
        if (last.size() == count) last.pop_front();
        last.push_back(std::move(line));
      }
      line.clear();
      cut = false;
    }
  }
  file->close();
  tail.last.assign(std::make_move_iterator(last.begin()), std::make_move_iterator(last.end()));
  return tail;
}

std::optional<std::size_t> run_clear_log(Context& context) {
  const std::string path = find_dos_name(context.files, kErrorLogName);
  // Asked before the open below, since update_create would make a log that is missing.
  if (!context.files.regular_file_size(path)) return std::nullopt;
  // The board's lock keeps the tool's other writers out; the log's own lock, the one a run
  // takes to add its line, keeps the generator out. In place, not by a new file: a run that
  // holds the old file open would add its line to a file no longer there.
  const auto board = context.writer.lock_board(directory_of(path));
  auto file = context.files.open(path, OpenMode::update_create);
  if (!file->lock(kLockPatience)) {
    throw Failure(path + ": another program holds its lock; nothing was cleared");
  }
  // Count 0 keeps no text. This must come before truncate(), after which there is nothing left to
  // count.
  const std::size_t lines = run_log(context, 0).lines;
  file->truncate(0);
  file->close();
  return lines;
}

namespace {

struct LogOptions {
  std::size_t lines = kLogLinesShown;
  bool clear = false;
};

ExitStatus log_command(Context& context, const LogOptions& o) {
  const std::string path = find_dos_name(context.files, kErrorLogName);
  if (o.clear) {
    if (const auto held = run_clear_log(context)) {
      context.out << "cleared " << path << " (it held " << count_of(*held, "line") << ")\n";
    } else {
      context.out << path << " does not exist: nothing to clear\n";
    }
    return ExitStatus::success;
  }
  const LogTail tail = run_log(context, o.lines);
  if (!tail.exists) {
    context.out << path << " does not exist: no failed run logged\n";
  } else if (tail.lines == 0) {
    context.out << path << " is empty: no failed run logged\n";
  } else {
    context.out << path << " holds " << count_of(tail.lines, "line") << " of failed runs";
    // Forty lines with -n 10 add "; the last 10". When all are shown, or none with -n 0, this part
    // is left out.
    if (tail.last.size() < tail.lines && !tail.last.empty()) {
      context.out << "; the last " << tail.last.size();
    }
    context.out << (tail.last.empty() ? "\n" : ":\n");
    for (const auto& line : tail.last) context.out << context.codec.from_cp437_lossy(line) << '\n';
  }
  return ExitStatus::success;
}

}  // namespace

void setup_log(CLI::App& app, Action& chosen) {
  auto* log = app.add_subcommand("log", "Show the last lines of error.dat, or empty it");
  // CLI11 writes to these fields when it parses, after this function has returned, so o must be a
  // reference to options that outlive it, not a local copy.
  LogOptions& o = bind_command<LogOptions>(log, chosen, log_command);
  auto* lines =
      log->add_option(
             "-n,--lines", o.lines,
             "How many of the last lines to show (default: " + std::to_string(kLogLinesShown) + ")")
          ->option_text("N")
          ->check(count_of_what("lines"));
  log->add_flag("--clear", o.clear, "Empty error.dat, once the failures are mended")
      ->excludes(lines);
}

}  // namespace bbsquote::tool
