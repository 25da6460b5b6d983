#include "check.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "board_files.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "control_file.h"
#include "cp437.h"
#include "dos_path.h"
#include "dry_run.h"
#include "failure.h"
#include "failure_screen.h"
#include "log.h"
#include "output_path.h"
#include "path_parts.h"
#include "phrasing.h"
#include "quote_pool.h"
#include "record_file.h"
#include "replace.h"
#include "run_sequence.h"
#include "run_words.h"
#include "service_check.h"

namespace bbsquote::tool {
namespace {

using Kind = FileStatus::Kind;

// Where the first control byte of `text` stands, as "\x0A at byte 6".
std::optional<std::string> control_byte(std::string_view text) {
  const std::size_t at = find_control_byte(text);
  if (at == std::string_view::npos) return std::nullopt;
  return hex_escape(static_cast<unsigned char>(text[at])) + " at byte " + std::to_string(at + 1);
}

// A control byte in a field or quote (a file made by hand, or with --raw) moves the rest of the
// bulletin about, and UTF-8 stored as its bytes (--raw over a UTF-8 file) shows as other glyphs;
// each is a warning.
void warn_of_stored_bytes(FileSystem& files, const std::string& quote_path,
                          const ControlRecord& control, std::ostream& out) {
  const std::pair<const char*, std::string_view> fields[] = {{"first name", control.first_name},
                                                             {"last name", control.last_name},
                                                             {"location", control.location},
                                                             {"output path", control.output_path}};
  for (const auto& [name, value] : fields) {
    if (const auto where = control_byte(trim_trailing_blanks(value))) {
      out << "warn  the " << name << " holds a control byte (" << *where << ")\n";
    }
  }
  const std::string pool = read_whole(files, quote_path, kLongestQuoteFile);
  std::size_t controls = 0;
  std::size_t utf8 = 0;
  for (std::size_t n = 0; (n + 1) * kQuoteRecordSize <= pool.size(); ++n) {
    const std::string_view quote =
        trim_trailing_blanks(std::string_view(pool).substr(n * kQuoteRecordSize, kQuoteRecordSize));
    if (const auto where = control_byte(quote); where && ++controls <= kProblemsShown) {
      out << "warn  quote " << n + 1 << " holds a control byte (" << *where << ")\n";
    }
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

// Why the run failed, what to do about it, and how it ended, from what the dry run did.
std::string verdict(const DryRun& run, const BoardPaths& board, bool path_refused,
                    Context& context) {
  const RunOutcome& outcome = run.outcome;
  const std::string& named = outcome.screen == kControlFileName ? board.control : board.quotes;
  const bool emptied = outcome.screen && std::find(run.removed.begin(), run.removed.end(), named) !=
                                             run.removed.end();
  const FailedRun failed{outcome, board, emptied, path_refused, context.probe.write_advice()};
  std::ostringstream out;
  out << "FAIL  " << failure_words(failed, context.codec) << '\n';
  if (!outcome.screen) {
    out << "bbsquote would stop with a one-line diagnostic and write no bulletin.\n";
  } else if (outcome.diagnostic) {
    out << "bbsquote would show \"" << failure_message(*outcome.screen)
        << "\", then stop with a one-line diagnostic ("
        << context.codec.from_cp437_lossy(*outcome.diagnostic) << ") and write no bulletin.\n";
  } else {
    out << "bbsquote would show \"" << failure_message(*outcome.screen)
        << "\", log it in error.dat and write no bulletin.\n";
  }
  return out.str();
}

// Below these a write may soon fail for want of space.
constexpr std::uint64_t kSpaceMargin = std::uint64_t{1} << 20;
constexpr std::uint64_t kFilesMargin = 64;

// Whether the file system of `directory` has room for what a run writes there (`what`): the
// FAIL line where it has none, and any warning on the way.
std::optional<std::string> find_no_space(FileProbe& probe, const std::string& directory,
                                         const std::string& what, std::ostream& out) {
  const auto space = probe.free_space(directory);
  if (!space) return std::nullopt;
  const std::string shown = absolute_path(directory);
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

// Several spellings of a board file, and locks that other machines may not see.
void warn_of_the_board(FileSystem& files, FileProbe& probe, const Cp437Codec& codec,
                       std::ostream& out) {
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    const auto spellings = dos_name_spellings(files, name);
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

// What a partial last record of a quote file of `size` bytes and `pool` quotes shows.
void note_partial_record(const std::string& quotes, std::uint64_t size, int pool,
                         std::ostream& out) {
  const std::uint64_t rest = size % kQuoteRecordSize;
  if (rest == 0) return;
  out << "note  " << quotes << " ends in a partial record of " << rest << " bytes: ";
  if (pool == 0) {
    out << "every run shows record 1, the file's " << size << " bytes and "
        << kQuoteRecordSize - rest << " bytes 0x00\n";
  } else if (static_cast<std::uint64_t>(pool) * kQuoteRecordSize > size) {
    out << "quote " << pool << " is those bytes and " << kQuoteRecordSize - rest << " bytes 0x00\n";
  } else {
    out << "those bytes are never shown\n";
  }
}

// Who else could change where the bulletin goes, and what killed writes left on its way.
void warn_of_the_way(Context& context, const BoardPaths& board, const std::string& host,
                     std::ostream& out) {
  FileProbe& probe = context.probe;
  const Cp437Codec& codec = context.codec;
  const std::string directory = directory_of(host);
  // Whoever can change Quote.ctl decides where a root run writes and what goes there.
  if (context.as_root) {
    if (probe.writable_by_others(board.control) || probe.writable_by_others(".")) {
      out << "warn  " << board.control
          << " (or the directory holding it) can be changed by users other than root, who then "
             "decide where a run as root writes: run bbsquote as the board's own user\n";
    }
    if (directory != "." && probe.writable_by_others(directory)) {
      out << "warn  directory " << shown_host_path(codec, directory)
          << " can be written by users other than root: run bbsquote as the board's own user\n";
    }
  }

  // Whoever can change a directory on the way can put a link there, which stops every run.
  std::vector<std::string> shared;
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
    const std::vector<std::string> left = probe.stale_temporaries(where);
    if (left.empty()) continue;
    out << "note  " << codec.from_cp437_lossy(where) << " holds "
        << count_of(left.size(), "temporary file") << " that killed writes left:";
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

// What a failed run would make of error.dat.
void describe_log(FileSystem& files, FileProbe& probe, const Cp437Codec& codec, std::ostream& out) {
  const std::string log = find_dos_name(files, kErrorLogName);
  // A link of the operator's own (to a central log) is followed, as a run follows it.
  std::string log_file = log;
  std::optional<std::string> refused_link;
  if (files.is_link(log)) {
    try {
      log_file = probe.rewrite_target(log);
    } catch (const Failure& failure) {
      refused_link = failure.what();
    }
  }
  FileStatus log_status;
  try {
    log_status = probe.status(log_file);
  } catch (const Failure& failure) {
    log_status.kind = Kind::other;
  }
  const std::string log_shown =
      log_file == log ? log : log + " -> " + shown_host_path(codec, log_file);
  if (refused_link) {
    out << "warn  " << codec.from_cp437_lossy(*refused_link)
        << ": a failed run would not write it and end in a diagnostic\n";
  } else if (log_status.kind == Kind::regular && log_status.names > 1) {
    out << "warn  " << log
        << " is a link or has other names: a failed run would not write it and end in a "
           "diagnostic\n";
  } else if (log_status.kind == Kind::missing && log_file != log) {
    out << "warn  " << log_shown
        << " does not exist: a failed run would end in a diagnostic (a link makes no file)\n";
  } else if (log_status.kind == Kind::missing) {
    out << "ok    " << log << " does not exist: no failed run logged\n";
  } else if (log_status.kind != Kind::regular) {
    out << "warn  " << log_shown
        << " is not a regular file: a failed run would end in a diagnostic\n";
  } else {
    auto file = files.open(log_file, OpenMode::read);
    const LogTail tail = read_log_tail(*file, 0);
    file->close();
    if (tail.size == 0) {
      out << "ok    " << log_shown << " holds 0 lines\n";
    } else if (tail.lines == 0) {
      out << "note  " << log_holds(log_shown, tail) << '\n';
    } else {
      out << "note  " << log_holds(log_shown, tail)
          << ": bbsquote-tool log shows them, log --clear empties the file\n";
    }
    if (!probe.may_write(log_file)) {
      out << "warn  " << log_shown
          << " cannot be written: a failed run would end in a diagnostic\n";
    }
  }
}

}  // namespace

CheckResult run_check(Context& context) {
  FileSystem& files = context.files;
  const Cp437Codec& codec = context.codec;
  // The verdict is the generator's own: its run over the board, recording instead of writing.
  const DryRun run = dry_run(files, context.probe, context.clock);
  const BoardPaths board = find_board_paths(files);
  std::ostringstream out;
  bool path_refused = false;
  auto fail = [&] {
    return CheckResult{out.str() + verdict(run, board, path_refused, context), false};
  };

  warn_of_the_board(files, context.probe, codec, out);
  // What the board holds, as far as it can be read; the run decides whether it would do.
  std::uint64_t sizes[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string& name = i == 0 ? board.control : board.quotes;
    std::optional<std::uint64_t> size;
    try {
      size = files.regular_file_size(name);
    } catch (const Failure&) {
    }
    if (!size || *size == 0) return fail();
    sizes[i] = *size;
    out << "ok    " << name << ": " << *size << " bytes\n";
  }
  ControlRecord control;
  try {
    control = read_control_file(files, board.control);
  } catch (const Failure&) {
    return fail();
  }
  if (sizes[0] < kControlRecordSize) {
    out << "note  " << board.control << " is shorter than a record (" << kControlRecordSize
        << " bytes): the rest reads as 0x00\n";
  } else if (sizes[0] > kControlRecordSize) {
    out << "note  only the first " << kControlRecordSize << " bytes of " << board.control
        << " are read\n";
  }
  if (sizes[1] > kLongestQuoteFile) return fail();
  const int pool = pool_size_for_length(sizes[1]);
  out << "ok    pool of " << count_of(static_cast<std::size_t>(pool), "quote") << '\n';
  warn_of_stored_bytes(files, board.quotes, control, out);
  note_partial_record(board.quotes, sizes[1], pool, out);

  const std::string output = effective_output_path(control);
  std::string host;
  try {
    host = host_path(files, output);
  } catch (const Failure&) {
    path_refused = true;
    return fail();
  }
  const std::string shown = shown_host_path(codec, host);
  if (const std::string device =
          dos_device(last_component(output, PathForm::bulletin, NameRules::windows));
      !device.empty()) {
    out << "warn  " << shown << ": " << device
        << " is a device on DOS and Windows: a bulletin of that name cannot be read there\n";
  }
  const bool followed = run.outcome.bulletin && run.replaced && *run.replaced != host;
  if (followed) {
    out << "note  " << shown << " is a symbolic link of your own: each run replaces the file it "
        << "leads to, " << shown_host_path(codec, *run.replaced) << ", in the directory "
        << shown_host_path(codec, directory_of(*run.replaced))
        << " (a service's sandbox must let it write there: ReadWritePaths=)\n";
  } else if (files.is_link(host)) {
    out << "warn  " << shown
        << " is a symbolic link: each run replaces the link with a file; name the file itself in "
           "the output path\n";
  }
  if (!run.outcome.bulletin) return fail();
  const std::string log_directory = directory_of(find_dos_name(files, kErrorLogName));
  for (const auto& [directory, what] :
       {std::pair{directory_of(host), std::string("the bulletin")},
        std::pair{log_directory, std::string("a failed run's line in error.dat")}}) {
    if (what != "the bulletin" && directory == directory_of(host)) continue;
    if (const auto no_space = find_no_space(context.probe, directory, what, out)) {
      return {out.str() + *no_space + "bbsquote would show \"" + failure_message(kQuoteFileName) +
                  "\" and write no bulletin.\n",
              false};
    }
  }
  out << "ok    bulletin " << codec.from_cp437_lossy(output) << " -> " << shown << '\n';
  warn_of_the_way(context, board, followed ? *run.replaced : host, out);
  describe_log(files, context.probe, codec, out);
  out << "bbsquote would write a bulletin with "
      << (pool > 1 ? "one of " + std::to_string(pool) + " quotes" : "the one quote") << " to "
      << shown << ".\n";
  return {out.str(), true};
}

namespace {

ExitStatus check_command(Context& context, const ServiceOptions& service) {
  const CheckResult result = check_as_service(context, service, run_check);
  context.out << result.report;
  return result.would_write ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace

void setup_check(CLI::App& app, Action& chosen) {
  auto* check = app.add_subcommand("check", "Check the board as the generator would see it");
  ServiceOptions& o = bind_command<ServiceOptions>(check, chosen, check_command);
  check->add_option("--user", o.user, "Check as USER, as the service runs (needs root)")
      ->option_text("USER")
      ->check(names("a user"));
  check
      ->add_option("--unit", o.unit,
                   "Check inside the file-system sandbox of the systemd unit UNIT")
      ->option_text("UNIT")
      ->check(names("a unit"));
}

}  // namespace bbsquote::tool
