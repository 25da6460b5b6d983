#include "run_sequence.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "board_lock.h"
#include "bulletin.h"
#include "code_sets.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "failure_screen.h"
#include "output_path.h"
#include "required_files.h"

namespace bbsquote {
namespace {

// The first input file that is not there, if any; a link taken for a missing file says why in
// the outcome, as the screen does not.
std::optional<std::string_view> missing_file(FileSystem& files, const BoardPaths& board,
                                             RunOutcome& outcome) {
  const auto refused = [&outcome](const Failure& failure) { outcome.cause = failure.what(); };
  if (!present_removing_empty(files, board.control, refused)) return kControlFileName;
  if (!present_removing_empty(files, board.quotes, refused)) return kQuoteFileName;
  return std::nullopt;
}

void start(Console& console) {
  console.set_colour(7, 0);  // the console's own starting colour, whatever came before
  console.clear();
}

void finish(Console& console) {
  console.set_colour(7, 0);
  console.write_line(" ");
  console.clear();
}

}  // namespace

DosNames board_names(FileSystem& files) {
  return DosNames(files, {kControlFileName, kQuoteFileName, kErrorLogName});
}

BoardPaths find_board_paths(DosNames& names) {
  return {names.find(kControlFileName), names.find(kQuoteFileName)};
}

BoardPaths find_board_paths(FileSystem& files) {
  DosNames names = board_names(files);
  return find_board_paths(names);
}

Settings read_settings(FileSystem& files, const BoardPaths& board) {
  const ControlRecord control = read_control_file(files, board.control);
  return {display_name(control), trimmed_location(control), control.bbs_type,
          effective_output_path(control)};
}

Quote choose_quote(FileSystem& files, const BoardPaths& board, std::uint32_t seed) {
  return choose_and_read_quote(files, board.quotes, seed).quote;
}

std::string compose(const Settings& settings, const Quote& quote) {
  const CodeSet codes = select_codes(settings.bbs_type);
  return compose_bulletin(quote.number, quote.text, settings.display_name, settings.location,
                          codes.clear, codes.pause);
}

namespace {

// A bulletin in a board file's place would replace the pool, the settings, the log or the lock
// that keeps the tool's writers apart.
void refuse_board_file_as_output(FileSystem& files, DosNames& names, const BoardPaths& board,
                                 const std::string& output) {
  const std::vector<std::pair<std::string, std::string>> known = {
      {std::string(kControlFileName), board.control},
      {std::string(kQuoteFileName), board.quotes},
      {std::string(kErrorLogName), names.find(kErrorLogName)},
      {std::string(kBoardLockName), board_lock_path(".")}};
  if (const auto name = board_file_at(files, output, known)) {
    throw Failure(output + " is the board's " + *name + ": the bulletin is not written over it");
  }
}

// The failure trap covers everything after the control file is read: the choice, the reading
// of the quote and the writing of the bulletin. Whatever fails there, the screen names the quote
// file, as it always has; the file to name, or nothing when the bulletin is written.
std::optional<std::string_view> write_bulletin_or_name_failure(Host& host, DosNames& names,
                                                               const BoardPaths& board,
                                                               const Settings& settings,
                                                               RunOutcome& outcome) {
  try {
    const ChosenQuote chosen =
        choose_and_read_quote(host.files, board.quotes, host.clock.hundredths_since_midnight());
    const std::string output = host_path(host.files, settings.output_path);
    outcome.output = output;
    refuse_board_file_as_output(host.files, names, board, output);
    write_bulletin(host.files, output, compose(settings, chosen.quote));
    outcome.bulletin = output;
    outcome.quote = chosen.quote.number;
    outcome.pool = chosen.pool_size;
    return std::nullopt;
  } catch (const Failure& failure) {
    outcome.cause = failure.what();
    return kQuoteFileName;
  }
}

}  // namespace

int run(Host& host) {
  RunOutcome outcome;
  try {
    start(host.console);
    DosNames names = board_names(host.files);
    const BoardPaths board = find_board_paths(names);
    auto failed = missing_file(host.files, board, outcome);
    // A control file that cannot be read ends the run before the trap, with a diagnostic.
    if (!failed)
      failed = write_bulletin_or_name_failure(host, names, board, read_settings(host.files, board),
                                              outcome);
    if (failed) {
      outcome.screen = std::string(*failed);
      fail(host.files, host.console, host.keyboard, names, *failed);
    }
    finish(host.console);
  } catch (const Failure& failure) {
    outcome.diagnostic = failure.what();
    host.console.report(failure.what());
  }
  if (host.report) host.report(outcome);
  return 0;
}

}  // namespace bbsquote
