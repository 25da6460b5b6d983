/*
 * Predicts what the generator would do with the board and words it as a report. run_check() lets
 * dry_run() play the run, then goes through the control file, the quotes, the output path and free
 * space, adding lines as it goes; the first thing that stops it ends the report through verdict().
 * check_in_sandbox() wraps that in a sandbox and joins its advice to the report, and the command
 * adds the service's user on top before turning the result into an exit status.
 */
#include "check.h"

#include <algorithm>
#include <sstream>

#include "board_files.h"
#include "board_findings.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "control_file.h"
#include "cp437.h"
#include "dos_path.h"
#include "dry_run.h"
#include "failure.h"
#include "failure_screen.h"
#include "output_path.h"
#include "path_parts.h"
#include "phrasing.h"
#include "quote_pool.h"
#include "run_sequence.h"
#include "run_words.h"
#include "service_check.h"

namespace bbsquote::tool {
namespace {

// Why the run failed, what to do about it, and how it ended, from what the dry run did.
std::string verdict(const DryRun& run, const BoardPaths& board, bool path_refused,
                    Context& context) {
  const RunOutcome& outcome = run.outcome;
  // With no failure screen, or one for a file other than the control file, the quote file is the
  // one looked up.
  const std::string& named = outcome.screen == kControlFileName ? board.control : board.quotes;
  // True when the dry run itself removed the file its failure screen names, as recorded by
  // DryRunFileSystem::remove().
  const bool emptied = outcome.screen && std::find(run.removed.begin(), run.removed.end(), named) !=
                                             run.removed.end();
  const FailedRun failed{outcome, board, emptied, path_refused, context.probe.write_advice()};
  std::ostringstream out;
  out << "FAIL  " << failure_words(failed, context.codec) << '\n';
  // Three endings: no screen at all, a screen followed by a diagnostic because the failure path
  // failed too, or a screen whose error was logged.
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

}  // namespace

CheckResult run_check(Context& context) {
  FileSystem& files = context.files;
  const Cp437Codec& codec = context.codec;
  // The verdict is the generator's own: its run over the board, recording instead of writing.
  const DryRun run = dry_run(files, context.probe, context.clock);
  const BoardPaths board = find_board_paths(files);
  std::ostringstream out;
  bool path_refused = false;
  // Captures by reference, so a call sees the findings written so far and the current
  // path_refused; the verdict goes below those findings.
  auto fail = [&] {
    return CheckResult{out.str() + verdict(run, board, path_refused, context), false};
  };

  warn_of_the_board(files, context.probe, codec, out);
  // What the board holds, as far as it can be read; the run decides whether it would do.
  std::uint64_t sizes[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string& name = i == 0 ? board.control : board.quotes;
    // Stays empty when the file is missing or the lookup throws; both end the check just as a size
    // of zero does, and the verdict explains why.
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
  // Tested before the pool is computed, so an oversized file gets no pool line and its stored
  // bytes are not examined.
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
    // Must be set before fail() is called, since verdict() passes it on to choose the wording.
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
  // The recorded replace() notes the path it ended at after following the user's own link, so a
  // path other than host means the bulletin lands where the link leads.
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
  // Asked only now, so that the device and link findings above still reach the report of a run
  // that failed.
  if (!run.outcome.bulletin) return fail();
  const std::string log_directory = directory_of(find_dos_name(files, kErrorLogName));
  for (const auto& [directory, what] :
       {std::pair{directory_of(host), std::string("the bulletin")},
        std::pair{log_directory, std::string("a failed run's line in error.dat")}}) {
    // When the log sits in the bulletin's directory, its space has already been looked at, and a
    // second pass would repeat the finding.
    if (what != "the bulletin" && directory == directory_of(host)) continue;
    // The dry run writes no bytes, so it cannot run out of space and has no failure for verdict()
    // to word; this ending is put together here instead.
    if (const auto no_space = find_no_space(context.probe, directory, what, out)) {
      return {out.str() + *no_space + "bbsquote would show \"" + failure_message(kQuoteFileName) +
                  "\" and write no bulletin.\n",
              false};
    }
  }
  out << "ok    bulletin " << codec.from_cp437_lossy(output) << " -> " << shown << '\n';
  // Where a link was followed, the way that matters is the one to the file it leads to, not to the
  // link.
  warn_of_the_way(context, board, followed ? *run.replaced : host, out);
  describe_log(files, context.probe, codec, out);
  out << "bbsquote would write a bulletin with "
      << (pool > 1 ? "one of " + std::to_string(pool) + " quotes" : "the one quote") << " to "
      << shown << ".\n";
  return {out.str(), true};
}

namespace {

// The sandbox's advice joined to the line that says why the run fails, unless it says it.
void advise(std::string& report, const std::string& advice) {
  if (report.find(advice) != std::string::npos) return;
  // Position 0 when the report opens with FAIL, otherwise the newline just before it. Matching at
  // a line start keeps a FAIL inside other text from being taken for the verdict.
  const std::size_t fail = report.starts_with("FAIL  ") ? 0 : report.find("\nFAIL  ");
  // A run that passed has no FAIL line to extend, so the advice becomes a warning of its own.
  if (fail == std::string::npos) {
    report += "warn  " + advice + "\n";
    return;
  }
  // Starts one past fail, or the newline found above would be taken for the end of the line. In
  // "ok\nFAIL  x\n" fail is 2 and end is 10, so the advice goes in right after the x.
  const std::size_t end = report.find('\n', fail + 1);
  report.insert(end == std::string::npos ? report.size() : end, ": " + advice);
}

// The check as the service runs: as its user, where one is named, and inside its unit's sandbox.
CheckResult check_as_service(Context& context, const ServiceOptions& options) {
  // Looked up with the caller's own probe, before the switch to the service's user; the sandbox
  // found is then used in either case.
  const FoundSandbox found = find_sandbox(context.probe, options.unit);
  if (options.user.empty()) {
    CheckResult result = check_in_sandbox(context, found.sandbox);
    result.report.insert(0, found.report);
    return result;
  }
  // The work done as the other user comes back as an Answer, a text and a yes or no, so the
  // CheckResult is taken apart inside and rebuilt below.
  const Answer answer = answer_as_service_user(options.user, context, [&](Context& as_user) {
    const CheckResult result = check_in_sandbox(as_user, found.sandbox);
    return Answer{result.report, result.would_write};
  });
  return {found.report + "note  checked as the user " + options.user + "\n" + answer.text,
          answer.yes};
}

ExitStatus check_command(Context& context, const ServiceOptions& service) {
  const CheckResult result = check_as_service(context, service);
  context.out << result.report;
  // Only a bulletin that would be written counts as success; warnings alone do not change the exit
  // status.
  return result.would_write ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace

CheckResult check_in_sandbox(Context& context, const std::optional<Sandbox>& sandbox) {
  CheckResult result;
  // in_sandbox() hands back only the advice, so the check's result leaves through the captured
  // variable. It has to be filled before advise() edits its report.
  const auto advice =
      in_sandbox(context, sandbox, [&result](Context& inside) { result = run_check(inside); });
  if (advice) advise(result.report, *advice);
  return result;
}

void setup_check(CLI::App& app, Action& chosen) {
  auto* check = app.add_subcommand("check", "Check the board as the generator would see it");
  // The reference stays good after this function returns because the command's callback shares
  // ownership of the options; the parser fills them before the command runs.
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
