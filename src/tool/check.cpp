/*
 * Tells whether a run of the generator in the current directory would write a bulletin, and sets
 * the exit status by it. A dry run comes first; the steps after it look at the control file, the
 * quote pool, the output path, the permissions and the error log to explain its outcome. Lines
 * gather in one stream, and a step that cannot go on ends through a shared lambda that adds the
 * FAIL line below them. Warnings and notes do not change the verdict.
 */
#include "check.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "board_files.h"
#include "byte_strings.h"
#include "command_line.h"
#include "control_file.h"
#include "cp437.h"
#include "dos_path.h"
#include "dry_run.h"
#include "failure.h"
#include "failure_screen.h"
#include "path_parts.h"
#include "pool.h"
#include "quote_pool.h"
#include "record_file.h"
#include "run_sequence.h"
#include "service_check.h"

namespace bbsquote::tool {
namespace {

using Kind = FileStatus::Kind;

// Lines in a file read a piece at a time: a log may be large.
std::size_t count_lines(FileSystem& files, const std::string& path) {
  auto file = files.open(path, OpenMode::read);
  std::string chunk(1 << 16, '\0');
  std::size_t lines = 0;
  // Only the first n bytes of the chunk count, since a short read leaves older bytes behind them.
  // Newlines are what is counted, so a last line without one is left out.
  for (std::uint64_t offset = 0;;) {
    const std::size_t n = file->read_at(offset, chunk);
    if (n == 0) break;
    lines += static_cast<std::size_t>(
        std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), '\n'));
    offset += n;
  }
  file->close();
  return lines;
}

// Where the first control byte of `text` stands, as "\x0A at byte 6".
std::optional<std::string> control_byte(std::string_view text) {
  // The position is found from 0 and told from 1: a control byte at index 5 is "at byte 6".
  const std::size_t at = find_control_byte(text);
  if (at == std::string_view::npos) return std::nullopt;
  return hex_escape(static_cast<unsigned char>(text[at])) + " at byte " + std::to_string(at + 1);
}

// A control byte in a field or quote (a file made by hand, or with --raw) moves the rest of the
// bulletin about; each is a warning.
void warn_of_controls(FileSystem& files, const std::string& quote_path,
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
  // Read whole, so the caller must have turned away a pool longer than kLongestQuoteFile before
  // this call.
  const std::string pool = read_whole(files, quote_path, kLongestQuoteFile);
  std::size_t found = 0;
  // Only full records are looked at; a partial one at the end of the file is passed over.
  for (std::size_t n = 0; (n + 1) * kQuoteRecordSize <= pool.size(); ++n) {
    const auto where = control_byte(trim_trailing_blanks(
        std::string_view(pool).substr(n * kQuoteRecordSize, kQuoteRecordSize)));
    // Counting goes on past kProblemsShown while printing stops, so that the closing line can give
    // the number left out.
    if (where && ++found <= kProblemsShown) {
      out << "warn  quote " << n + 1 << " holds a control byte (" << *where << ")\n";
    }
  }
  if (found > kProblemsShown) {
    out << "warn  ... and " << found - kProblemsShown << " more quotes with control bytes\n";
  }
}

}  // namespace

CheckResult run_check(Context& context) {
  FileSystem& files = context.files;
  FileProbe& probe = context.probe;
  const Cp437Codec& codec = context.codec;
  // The verdict is the generator's own: its run over the board, recording instead of writing.
  const DryRun run = dry_run(files, probe, context.clock);
  const BoardPaths board = find_board_paths(files);
  std::ostringstream out;
  bool path_refused = false;
  // Captures by reference, so it sees path_refused as it stands at the call and adds to the lines
  // already in the report. The steps below return its result at once.
  auto fail = [&]() {
    std::string cause;
    // When the run showed no screen, both comparisons are false and no input file is blamed.
    const bool named_input = run.screen == kControlFileName || run.screen == kQuoteFileName;
    const std::string& host = run.screen == kControlFileName ? board.control : board.quotes;
    // An emptied input is looked for first: the dry run lists it as removed, and without this test
    // it could be reported as missing.
    if (named_input &&
        std::find(run.removed.begin(), run.removed.end(), host) != run.removed.end()) {
      cause = host + " is empty (the generator would delete it)";
    } else if (run.cause) {
      cause = (path_refused ? "output path refused: " : "") + codec.from_cp437_lossy(*run.cause);
    } else if (run.screen) {
      cause = host + " is missing";
    } else {
      cause = codec.from_cp437_lossy(run.diagnostic.value_or("no bulletin"));
    }
    out << "FAIL  " << cause << '\n';
    if (!run.screen) {
      out << "bbsquote would stop with a one-line diagnostic and write no bulletin.\n";
    } else if (run.diagnostic) {
      out << "bbsquote would show \"" << failure_message(*run.screen)
          << "\", then stop with a one-line diagnostic (" << codec.from_cp437_lossy(*run.diagnostic)
          << ") and write no bulletin.\n";
    } else {
      out << "bbsquote would show \"" << failure_message(*run.screen)
          << "\", log it in error.dat and write no bulletin.\n";
    }
    return CheckResult{out.str(), false};
  };

  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    const auto spellings = dos_name_spellings(files, name);
    // A single spelling needs no warning, nor do several when the first is the standard name.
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
  // What the board holds, as far as it can be read; the run decides whether it would do.
  std::uint64_t sizes[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string& name = i == 0 ? board.control : board.quotes;
    std::optional<std::uint64_t> size;
    // A failure here only leaves the size unset. That ends the check just as a missing or empty
    // file does, with the cause taken from the dry run.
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
  // A control file of another length is no failure: the check goes on with the record as it was
  // read.
  if (sizes[0] < kControlRecordSize) {
    out << "note  " << board.control << " is shorter than a record (" << kControlRecordSize
        << " bytes): the rest reads as 0x00\n";
  } else if (sizes[0] > kControlRecordSize) {
    out << "note  only the first " << kControlRecordSize << " bytes of " << board.control
        << " are read\n";
  }
  // Must come before warn_of_controls(), which reads the whole pool into memory.
  if (sizes[1] > kLongestQuoteFile) return fail();
  const int pool = pool_size_for_length(sizes[1]);
  out << "ok    pool of " << count_of(static_cast<std::size_t>(pool), "quote") << '\n';
  warn_of_controls(files, board.quotes, control, out);
  const std::uint64_t rest = sizes[1] % kQuoteRecordSize;
  if (rest != 0) {
    out << "note  " << board.quotes << " ends in a partial record of " << rest << " bytes: ";
    // Whether the partial record is shown depends on the pool's count. With two full records and a
    // rest, a pool of 3 has the rest as quote 3, while a pool of 2 leaves it out. A pool of 0
    // means the file is too short to count as one quote, yet its bytes are still shown.
    if (pool == 0) {
      out << "every run shows record 1, the file's " << sizes[1] << " bytes and "
          << kQuoteRecordSize - rest << " bytes 0x00\n";
    } else if (static_cast<std::uint64_t>(pool) * kQuoteRecordSize > sizes[1]) {
      out << "quote " << pool << " is those bytes and " << kQuoteRecordSize - rest
          << " bytes 0x00\n";
    } else {
      out << "those bytes are never shown\n";
    }
  }

  const std::string output = effective_output_path(control);
  std::string host;
  try {
    host = host_path(files, output);
  } catch (const Failure&) {
    // Set before fail() is called, which then puts "output path refused" in front of the run's
    // cause.
    path_refused = true;
    return fail();
  }
  const std::string shown = shown_host_path(codec, host);
  if (files.is_link(host)) {
    out << "warn  " << shown
        << " is a symbolic link: each run replaces the link with a file; name the file itself in "
           "the output path\n";
  }
  // The files and the path have passed by now, but the dry run may still have ended without a
  // bulletin for another reason, and its word is final.
  if (!run.bulletin) return fail();
  const std::string directory = directory_of(host);
  out << "ok    bulletin " << codec.from_cp437_lossy(output) << " -> " << shown << '\n';
  // Whoever can change Quote.ctl decides where a root run writes and what goes there.
  if (context.as_root) {
    if (probe.writable_by_others(board.control) || probe.writable_by_others(".")) {
      out << "warn  " << board.control
          << " (or the directory holding it) can be changed by users other than root, who then "
             "decide where a run as root writes: run bbsquote as the board's own user\n";
    }
    // The current directory was covered by the test above, so "." is not warned of twice.
    if (directory != "." && probe.writable_by_others(directory)) {
      out << "warn  directory " << shown_host_path(codec, directory)
          << " can be written by users other than root: run bbsquote as the board's own user\n";
    }
  }

  const std::string log = find_dos_name(files, kErrorLogName);
  FileStatus log_status;
  // A status that cannot be had is treated as that of an irregular file: the log gets a warning
  // and the check goes on.
  try {
    log_status = probe.status(log);
  } catch (const Failure& failure) {
    log_status.kind = Kind::other;
  }
  // More than one name means hard links, which count here only for a regular file; a directory
  // commonly has several names of its own.
  if (files.is_link(log) || (log_status.kind == Kind::regular && log_status.names > 1)) {
    out << "warn  " << log
        << " is a link or has other names: a failed run would not write it and end in a "
           "diagnostic\n";
  } else if (log_status.kind == Kind::missing) {
    out << "ok    " << log << " does not exist: no failed run logged\n";
  } else if (log_status.kind != Kind::regular) {
    out << "warn  " << log << " is not a regular file: a failed run would end in a diagnostic\n";
  } else {
    const std::size_t lines = count_lines(files, log);
    out << (lines == 0 ? "ok    " : "note  ") << log << " holds " << count_of(lines, "line")
        << (lines == 0
                ? ""
                : " of failed runs: bbsquote-tool log shows them, log --clear empties the file")
        << '\n';
    // Asked only of a regular log without other names, as the branches above have already warned
    // of the rest.
    if (!probe.may_write(log)) {
      out << "warn  " << log << " cannot be written: a failed run would end in a diagnostic\n";
    }
  }
  // A pool of 0 is worded like a pool of 1, since every run then shows the same record.
  out << "bbsquote would write a bulletin with "
      << (pool > 1 ? "one of " + std::to_string(pool) + " quotes" : "the one quote") << " to "
      << shown << ".\n";
  return {out.str(), true};
}

namespace {

ExitStatus check_command(Context& context, const ServiceOptions& service) {
  // The check is handed over as a function that returns its report as text, so the printing is
  // left to this side.
  const CheckResult result = check_as_service(context, service, run_check);
  context.out << result.report;
  return result.would_write ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace

void setup_check(CLI::App& app, Action& chosen) {
  auto* check = app.add_subcommand("check", "Check the board as the generator would see it");
  // Has to be a reference to the stored options: CLI11 keeps references to o.user and o.unit and
  // fills them in while parsing, after this function has returned.
  ServiceOptions& o = bind_command<ServiceOptions>(check, chosen, check_command);
  check->add_option("--user", o.user, "Check as USER, as the service runs (needs root)")
      ->option_text("USER");
  check
      ->add_option("--unit", o.unit,
                   "Check inside the file-system sandbox of the systemd unit UNIT")
      ->option_text("UNIT");
}

}  // namespace bbsquote::tool
