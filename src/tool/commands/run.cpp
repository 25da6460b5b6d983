/*
 * Runs the generator through a Host that has neither a screen nor a keyboard, and keeps the
 * outcome it reports. An outcome with a bulletin becomes one line on the context's output and a
 * success status; any other becomes one line on standard error and a failure status.
 */
#include "run.h"

#include <unistd.h>

#include <iostream>

#include "command_line.h"
#include "console.h"
#include "dry_run.h"
#include "journal_stream.h"
#include "phrasing.h"
#include "run_sequence.h"
#include "run_words.h"

namespace bbsquote::tool {
namespace {

ExitStatus run_command(Context& context) {
  NoScreen screen;
  NoWait keyboard;
  Host host{context.files, screen, keyboard, context.clock};
  RunOutcome outcome;
  // The callback copies the outcome into a local, which outlives the call to run().
  host.report = [&outcome](const RunOutcome& told) { outcome = told; };
  bbsquote::run(host);
  if (outcome.bulletin) {
    const std::string shown = shown_host_path(context.codec, absolute_path(*outcome.bulletin));
    context.out << journal_line(success_words(shown, outcome.quote, outcome.pool), Priority::info,
                                is_journal_stream(STDOUT_FILENO))
                << '\n';
    return ExitStatus::success;
  }
  // The board's paths are needed only to word a failure, so a successful run does not look them up
  // here.
  const BoardPaths board = find_board_paths(context.files);
  std::string words = failure_words({outcome, board}, context.codec);
  // Where the failure path itself failed, its line is not in the log either.
  if (outcome.screen && outcome.diagnostic) {
    words += " (and error.dat has no line of it: " +
             context.codec.from_cp437_lossy(*outcome.diagnostic) + ")";
  }
  // Output still buffered goes out ahead of the error line, which takes another stream.
  context.out.flush();
  std::cerr << journal_line("bbsquote-tool: " + context.codec.printable(words), Priority::error,
                            is_journal_stream(STDERR_FILENO))
            << '\n';
  return ExitStatus::failure;
}

}  // namespace

void setup_run(CLI::App& app, Action& chosen) {
  auto* run = app.add_subcommand(
      "run",
      "Run the generator once, with no screen and no wait: one line, and exit status 1 "
      "when it wrote no bulletin");
  bind_command<NoOptions>(run, chosen,
                          [](Context& context, const NoOptions&) { return run_command(context); });
}

}  // namespace bbsquote::tool
