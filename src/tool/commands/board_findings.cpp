/*
 * Looks a board over and reports what it finds as lines that begin with "ok", "note" or "warn".
 * The functions share no state and can be called in any order; each asks the file system or a
 * probe itself and prints to the stream it is given. A lack of space is the exception:
 * find_no_space returns its FAIL line, leaving it to the caller to print it and to judge the
 * board. Findings that could run long are cut at kProblemsShown.
 */
#include "board_findings.h"

#include "board_files.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "dos_path.h"
#include "dry_run.h"
#include "failure.h"
#include "finding_summary.h"
#include "log.h"
#include "path_parts.h"
#include "phrasing.h"
#include "quote_pool.h"
#include "replace.h"
#include "run_words.h"

namespace bbsquote::tool {
namespace {

// Where the first control byte of `text` stands, as "\x0A at byte 6".
std::optional<std::string> control_byte(std::string_view text) {
  // Positions are counted from 1, so a line feed after two letters is "\x0A at byte 3". Later
  // control bytes in the same text are not mentioned.
  const std::size_t at = find_control_byte(text);
  if (at == std::string_view::npos) return std::nullopt;
  return hex_escape(static_cast<unsigned char>(text[at])) + " at byte " + std::to_string(at + 1);
}

// Below these a write may soon fail for want of space.
constexpr std::uint64_t kSpaceMargin = std::uint64_t{1} << 20;
// Counts files that can still be created, not bytes: a file system can run out of inodes while it
// has bytes to spare.
constexpr std::uint64_t kFilesMargin = 64;

}  // namespace

void warn_of_stored_bytes(FileSystem& files, const std::string& quote_path,
                          const ControlRecord& control, std::ostream& out) {
  const std::pair<const char*, std::string_view> fields[] = {{"first name", control.first_name},
                                                             {"last name", control.last_name},
                                                             {"location", control.location},
                                                             {"output path", control.output_path}};
  for (const auto& [name, value] : fields) {
    // Padding is trimmed first, so the search covers just what the field says.
    if (const auto where = control_byte(trim_trailing_blanks(value))) {
      out << "warn  the " << name << " holds a control byte (" << *where << ")\n";
    }
  }
  const std::string pool = read_whole(files, quote_path, kLongestQuoteFile);
  std::size_t controls = 0;
  std::size_t utf8 = 0;
  // Visits whole records only. At 64 bytes a record, a pool of 130 bytes gives quotes 1 and 2, and
  // the last 2 bytes are left to note_partial_record.
  for (std::size_t n = 0; (n + 1) * kQuoteRecordSize <= pool.size(); ++n) {
    const std::string_view quote =
        trim_trailing_blanks(std::string_view(pool).substr(n * kQuoteRecordSize, kQuoteRecordSize));
    // The count goes up for each such quote but the line is printed for the first kProblemsShown,
    // so 23 of them give 20 lines and "3 more" below. The order of the conditions matters: a quote
    // without a control byte must not be counted.
    if (const auto where = control_byte(quote); where && ++controls <= kProblemsShown) {
      out << "warn  quote " << n + 1 << " holds a control byte (" << *where << ")\n";
    }
    // Counted apart from the control bytes, so one quote can appear under both warnings.
    if (looks_like_utf8(quote) && ++utf8 <= kProblemsShown) {
      out << "warn  quote " << n + 1
          << " looks like UTF-8 text stored as its bytes, which a bulletin shows as other glyphs "
             "(bbsquote-tool replace "
          << n + 1 << " with the text mends it)\n";
    }
  }
  if (controls > kProblemsShown) {
    out << "warn  ... and " << controls - kProblemsShown << " more quotes with control bytes\n";
  }
  if (utf8 > kProblemsShown) {
    out << "warn  ... and " << utf8 - kProblemsShown << " more quotes that look like UTF-8\n";
  }
}

std::optional<std::string> find_no_space(FileProbe& probe, const std::string& directory,
                                         const std::string& what, std::ostream& out) {
  const auto space = probe.free_space(directory);
  // Space that cannot be told is not a finding, and the caller sees the same empty result as for
  // enough space.
  if (!space) return std::nullopt;
  const std::string shown = absolute_path(directory);
  // An absent inode count does not equal 0, so a file system that reports none does not fail here.
  // The flag passed on is true when bytes remain and it is the inodes that ran out; with both at 0
  // the bytes are named.
  if (space->bytes == 0 || space->inodes == std::uint64_t{0}) {
    return "FAIL  " + no_space_words(shown, space->bytes != 0) + " (for " + what + ")\n";
  }
  if (space->bytes < kSpaceMargin || (space->inodes && *space->inodes < kFilesMargin)) {
    out << "warn  the file system of " << shown << " has " << space->bytes << " bytes";
    if (space->inodes) out << " and " << count_of(*space->inodes, "new file");
    out << " left for this user (for " << what << "; a quota is not seen): df -h " << shown
        << " shows it\n";
  }
  return std::nullopt;
}

void warn_of_the_board(FileSystem& files, FileProbe& probe, const Cp437Codec& codec,
                       std::ostream& out) {
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    const auto spellings = dos_name_spellings(files, name);
    // Several spellings are harmless to report on only when the expected one is not taken:
    // "Quote.ctl" beside "quote.ctl" stays silent, while "QUOTE.CTL" beside "quote.ctl" is warned
    // of.
    if (spellings.size() < 2 || spellings.front() == name) continue;
    out << "warn  " << spellings.size() << " spellings of " << name << ":";
    for (const auto& spelling : spellings) out << ' ' << codec.from_cp437_lossy(spelling);
    out << "; bbsquote takes " << codec.from_cp437_lossy(spellings.front())
        << ", the first in byte order\n";
  }
  if (const auto local = probe.locks_stay_local(".")) {
    out << "warn  the board is on " << codec.printable(*local)
        << ": its locks may hold on this machine alone, so commands run on other machines are "
           "not kept out; run bbsquote-tool on one machine\n";
  }
  if (const auto length = probe.too_long_to_start_in(".")) {
    out << "warn  the board directory's full path is " << *length
        << " characters, too long for a current directory on Windows: bbsquote.exe cannot be "
           "started in it; move the board to a shorter path\n";
  }
}

void note_partial_record(const std::string& quotes, std::uint64_t size, int pool,
                         std::ostream& out) {
  // For example, 150 bytes in records of 64 leave 22, which 42 zero bytes would fill up to a
  // record.
  const std::uint64_t rest = size % kQuoteRecordSize;
  if (rest == 0) return;
  out << "note  " << quotes << " ends in a partial record of " << rest << " bytes: ";
  if (pool == 0) {
    // With less than one record in the file, the remainder is the whole file: 40 bytes are shown
    // with 24 zero bytes after them.
    out << "every run shows record 1, the file's " << size << " bytes and "
        << kQuoteRecordSize - rest << " bytes 0x00\n";
  } else if (static_cast<std::uint64_t>(pool) * kQuoteRecordSize > size) {
    // Here the pool counts the partial record as a quote: 3 quotes need 192 bytes and the file has
    // 150, so quote 3 is the 22 bytes and 42 zeros. With a pool of 2, its 128 bytes fit and the
    // tail is out of reach.
    out << "quote " << pool << " is those bytes and " << kQuoteRecordSize - rest << " bytes 0x00\n";
  } else {
    out << "those bytes are never shown\n";
  }
}

void warn_of_the_way(Context& context, const BoardPaths& board, const std::string& host,
                     std::ostream& out) {
  FileProbe& probe = context.probe;
  const Cp437Codec& codec = context.codec;
  const std::string directory = directory_of(host);
  // Whoever can change Quote.ctl decides where a root run writes and what goes there.
  if (context.as_root) {
    // The directory counts as much as the file: whoever may write to it can put another file in
    // place of a Quote.ctl that they cannot write to.
    if (probe.writable_by_others(board.control) || probe.writable_by_others(".")) {
      out << "warn  " << board.control
          << " (or the directory holding it) can be changed by users other than root, who then "
             "decide where a run as root writes: run bbsquote as the board's own user\n";
    }
    // A bulletin in the board's own directory is covered by the test above.
    if (directory != "." && probe.writable_by_others(directory)) {
      out << "warn  directory " << shown_host_path(codec, directory)
          << " can be written by users other than root: run bbsquote as the board's own user\n";
    }
  }

  // Whoever can change a directory on the way can put a link there, which stops every run.
  std::vector<std::string> shared;
  // The list is declared outside, so a Failure leaves it empty and the rest of the report still
  // appears.
  try {
    shared = probe.shared_directories(host);
  } catch (const Failure&) {
    // The run fails on it, and says why.
  }
  for (const auto& on_the_way : shared) {
    if (context.as_root && (on_the_way == directory || on_the_way == ".")) continue;  // said
    out << "warn  directory " << codec.from_cp437_lossy(on_the_way)
        << " on the way to the bulletin can be changed by other users: a link they put there "
           "stops every run\n";
  }

  // What killed rewrites left behind.
  for (const auto& where : directory == "." ? std::vector<std::string>{"."}
                                            : std::vector<std::string>{".", directory}) {
    // The board's directory comes first, and the bulletin's follows only when it is a different
    // one, so no leftovers are listed twice.
    const std::vector<std::string> left = probe.stale_temporaries(where);
    if (left.empty()) continue;
    out << "note  " << codec.from_cp437_lossy(where) << " holds "
        << count_of(left.size(), "temporary file") << " that killed writes left:";
    // The total has already been printed, so a cut list needs no count of the rest, just the dots.
    for (std::size_t i = 0; i < left.size() && i < kProblemsShown; ++i) {
      out << ' ' << codec.printable(left[i]);
    }
    if (left.size() > kProblemsShown) out << " ...";
    // The tool's rewrites sweep the board's directory every time; a run sweeps the bulletin's
    // at random.
    if (where == ".") {
      out << "; the tool's next change to the board removes them\n";
    } else {
      out << "; about one run in " << kSweepOdds << ", at random, removes them\n";
    }
  }
}

void describe_log(FileSystem& files, FileProbe& probe, const Cp437Codec& codec, std::ostream& out) {
  const std::string log = find_dos_name(files, kErrorLogName);
  // The failure path names the file it would log to; without one, the name found in the board's
  // directory stands.
  const DryFailure failed = dry_fail(files, probe);
  // A link of the operator's own (to a central log) is followed, as a run follows it.
  const std::string log_file = failed.logged.value_or(log);
  const std::string log_shown =
      log_file == log ? log : log + " -> " + shown_host_path(codec, log_file);
  std::optional<RegularFile> regular;
  // When the log is a link and the failure path gave no other target, it is not looked into:
  // regular stays empty.
  if (log_file != log || !files.is_link(log)) {
    try {
      regular = files.regular_file(log_file);
    } catch (const Failure&) {
      // Said by the failure path's diagnostic.
    }
  }
  // Neither branch applies when there is no regular file but there is a diagnostic; then the
  // warning at the end is all that is said about the log.
  if (!regular && !failed.diagnostic) {
    out << "ok    " << log << " does not exist: no failed run logged\n";
  } else if (regular) {
    auto file = files.open(log_file, OpenMode::read);
    // No lines are asked for, since the report needs just the size and the line count.
    const LogTail tail = read_log_tail(*file, 0);
    file->close();
    if (tail.size == 0) {
      out << "ok    " << log_shown << " holds 0 lines\n";
    } else if (tail.lines == 0) {
      // The file has bytes but no line, so the log command is not suggested.
      out << "note  " << log_holds(log_shown, tail) << '\n';
    } else {
      out << "note  " << log_holds(log_shown, tail)
          << ": bbsquote-tool log shows them, log --clear empties the file\n";
    }
  }
  // Independent of the branches above: a log that can be read but not written to gets both its
  // note and this warning.
  if (failed.diagnostic) {
    out << "warn  " << codec.from_cp437_lossy(*failed.diagnostic)
        << ": a failed run would not write it and end in a diagnostic\n";
  }
}

}  // namespace bbsquote::tool
