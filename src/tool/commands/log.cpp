#include "log.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "board_files.h"
#include "command_line.h"
#include "dos_path.h"
#include "failure.h"
#include "path_parts.h"
#include "phrasing.h"
#include "record_file.h"

namespace bbsquote::tool {
namespace {

// More than any line the generator writes; a longer one is shown cut short.
constexpr std::size_t kLongestLineShown = 512;
constexpr std::string_view kCut = "...";
// The generator holds the lock for one short write.
constexpr std::chrono::milliseconds kLockPatience{5000};

// A line as shown: without its CR, cut short past kLongestLineShown, and marked at the front
// when only its end was read.
std::string shown_line(std::string_view line, bool front_cut) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string shown(front_cut ? kCut : std::string_view());
  shown += line.substr(0, kLongestLineShown);
  if (line.size() > kLongestLineShown) shown += kCut;
  return shown;
}

}  // namespace

LogTail read_log_tail(File& file, std::size_t count) {
  LogTail tail;
  tail.size = file.size();
  const std::uint64_t start = tail.size - std::min(tail.size, kLogTailRead);
  // With the byte before the tail, which tells whether the tail begins with a whole line.
  const std::uint64_t before_start = start == 0 ? 0 : start - 1;
  std::string bytes =
      read_bytes(file, before_start, static_cast<std::size_t>(tail.size - before_start));
  const bool front_cut = start > 0 && !bytes.empty() && bytes.front() != '\n';
  if (start > 0 && !bytes.empty()) bytes.erase(0, 1);
  tail.read = bytes.size();  // less when the file was cut short meanwhile
  tail.all_zero = !bytes.empty() && bytes.find_first_not_of('\0') == std::string::npos;
  tail.lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  // The last `count` line ends, and the lines they close, from the back.
  std::size_t end = bytes.rfind('\n');
  std::vector<std::string> last;
  for (std::size_t kept = 0; kept < std::min(count, tail.lines); ++kept) {
    const std::size_t before = end == 0 ? std::string::npos : bytes.rfind('\n', end - 1);
    const std::size_t begin = before == std::string::npos ? 0 : before + 1;
    last.push_back(
        shown_line(std::string_view(bytes).substr(begin, end - begin), begin == 0 && front_cut));
    end = before;
  }
  tail.last.assign(std::make_move_iterator(last.rbegin()), std::make_move_iterator(last.rend()));
  return tail;
}

std::optional<LogTail> run_log(Context& context, std::size_t count) {
  const std::string path = find_dos_name(context.files, kErrorLogName);
  if (!context.files.regular_file_size(path)) return std::nullopt;
  auto file = context.files.open(path, OpenMode::read);
  LogTail tail = read_log_tail(*file, count);
  file->close();
  return tail;
}

std::optional<LogTail> run_clear_log(Context& context) {
  const std::string path = find_dos_name(context.files, kErrorLogName);
  if (!context.files.regular_file_size(path)) return std::nullopt;
  // The board's lock keeps the tool's other writers out; the log's own lock, the one a run
  // takes to add its line, keeps the generator out. In place, not by a new file: a run that
  // holds the old file open would add its line to a file no longer there.
  const auto board = context.writer.lock_board(directory_of(path));
  auto file = context.files.open(path, OpenMode::update_create);
  if (!file->lock(kLockPatience)) {
    throw Failure(path + ": another program holds its lock; nothing was cleared");
  }
  // Only the tail is read, so the lock is held a moment whatever the log's size: a run waiting
  // for it would otherwise give up, add its line without it, and lose it to the cut.
  const LogTail tail = read_log_tail(*file, 0);
  file->truncate(0);
  file->close();
  return tail;
}

std::string log_holds(const std::string& path, const LogTail& tail) {
  if (tail.size == 0) return path + " is empty";
  std::string holds = path + " holds ";
  const std::string in_tail = " in its last " + std::to_string(tail.read) + " bytes";
  if (tail.lines == 0) {
    holds += std::to_string(tail.size) + (tail.size == 1 ? " byte" : " bytes") +
             (tail.read == tail.size ? " and no whole line" : " and no line end" + in_tail);
    if (tail.all_zero) holds += " (all 0x00)";
  } else if (tail.read == tail.size) {
    holds += count_of(tail.lines, "line") + " of failed runs";
  } else {
    holds += std::to_string(tail.size) + " bytes of failed runs (" + count_of(tail.lines, "line") +
             in_tail + ")";
  }
  return holds;
}

namespace {

struct LogArguments {
  std::size_t lines = kLogLinesShown;
  bool clear = false;
};

ExitStatus log_command(Context& context, const LogArguments& o) {
  const std::string path = find_dos_name(context.files, kErrorLogName);
  if (o.clear) {
    if (const auto held = run_clear_log(context)) {
      context.out << "cleared " << path << " (it held "
                  << (held->read == held->size
                          ? count_of(held->lines, "line")
                          : std::to_string(held->size) +
                                " bytes: " + count_of(held->lines, "line") + " in its last " +
                                std::to_string(held->read) + " bytes")
                  << ")\n";
    } else {
      context.out << path << " does not exist: nothing to clear\n";
    }
    return ExitStatus::success;
  }
  const auto tail = run_log(context, o.lines);
  if (!tail) {
    context.out << path << " does not exist: no failed run logged\n";
  } else if (tail->size == 0) {
    context.out << path << " is empty: no failed run logged\n";
  } else {
    context.out << log_holds(path, *tail);
    if (tail->last.size() < tail->lines && !tail->last.empty()) {
      context.out << "; the last " << tail->last.size();
    }
    context.out << (tail->last.empty() ? "\n" : ":\n");
    for (const auto& line : tail->last) context.out << context.codec.from_cp437_lossy(line) << '\n';
  }
  return ExitStatus::success;
}

}  // namespace

void setup_log(CLI::App& app, Action& chosen) {
  auto* log = app.add_subcommand("log", "Show the last lines of error.dat, or empty it");
  LogArguments& o = bind_command<LogArguments>(log, chosen, log_command);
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
