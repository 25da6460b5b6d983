#include "run_sequence.h"

#include <exception>
#include <functional>
#include <memory>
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

Settings settings_of(const ControlRecord& control) {
  return {display_name(control), trimmed_location(control), control.bbs_type,
          effective_output_path(control)};
}

// What the run reads through the presence test's own opens, and the files those opens found.
struct Inputs {
  Settings settings;
  PresentFile quotes;
  FileIdentity control_file;
  FileIdentity quote_file;
};

// The input file `name` as present_removing_empty() finds it, `path` set to its host name. The
// exact spelling is tried by its open; the directory's other spellings are looked up only when
// nothing is there by that one.
PresentFile present_input(FileSystem& files, DosNames& names, std::string_view name,
                          std::string& path, const std::function<void(const Failure&)>& refused) {
  path = std::string(name);
  bool there = false;
  auto file = present_removing_empty(files, path, refused, &there);
  if (file || there) return file;
  path = names.find(name);
  return path == name ? PresentFile{} : present_removing_empty(files, path, refused);
}

// The first input file that is not there, if any; a link taken for a missing file says why in
// the outcome, as the screen does not. The control file is read and closed before the pool is
// opened, one file open at a time; a failure to read it waits for the pool's test, whose missing
// file is the one to name.
std::optional<std::string_view> open_inputs(FileSystem& files, DosNames& names, BoardPaths& board,
                                            RunOutcome& outcome, Inputs& inputs) {
  const auto refused = [&outcome](const Failure& failure) { outcome.cause = failure.what(); };
  std::exception_ptr unread;
  {
    const auto control = present_input(files, names, kControlFileName, board.control, refused);
    if (!control) return kControlFileName;
    try {
      inputs.control_file = control.file->identity();
      inputs.settings = settings_of(read_control_file(*control.file));
    } catch (const Failure&) {
      unread = std::current_exception();
    }
  }
  inputs.quotes = present_input(files, names, kQuoteFileName, board.quotes, refused);
  if (!inputs.quotes) return kQuoteFileName;
  if (unread) std::rethrow_exception(unread);
  inputs.quote_file = inputs.quotes.file->identity();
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
  return settings_of(read_control_file(files, board.control));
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

// The file an open found, as a look at its name would have seen it.
FileSystem::Look opened(const FileIdentity& file) {
  return {FileSystem::Entry::other, file, file, 0};
}

// A bulletin in a board file's place would replace the pool, the settings, the log or the lock
// that keeps the tool's writers apart. The inputs are known by the files their opens found, the
// output by the look that found its name; the log is looked at by its exact spelling first,
// which is mostly how it is there.
void refuse_board_file_as_output(FileSystem& files, DosNames& names, const BoardPaths& board,
                                 const Inputs& inputs, const std::string& output,
                                 const std::optional<FileSystem::Look>& output_seen) {
  BoardFile log{std::string(kErrorLogName), std::string(kErrorLogName), names.look(kErrorLogName)};
  if (log.seen->kind == FileSystem::Entry::none) {
    log.path = names.find(kErrorLogName);
    if (log.path != kErrorLogName) log.seen.reset();
  }
  const std::vector<BoardFile> known = {
      {std::string(kControlFileName), board.control, opened(inputs.control_file)},
      {std::string(kQuoteFileName), board.quotes, opened(inputs.quote_file)},
      std::move(log),
      {std::string(kBoardLockName), board_lock_path("."), std::nullopt, false}};
  if (const auto name = board_file_at(files, output, known, output_seen)) {
    throw Failure(output + " is the board's " + *name + ": the bulletin is not written over it");
  }
}

// The failure trap covers everything after the control file is read: the choice, the reading
// of the quote and the writing of the bulletin. Whatever fails there, the screen names the quote
// file, as it always has; the file to name, or nothing when the bulletin is written. The pool,
// open since its test, is closed by the time the failure screen opens the log.
std::optional<std::string_view> write_bulletin_or_name_failure(Host& host, DosNames& names,
                                                               const BoardPaths& board,
                                                               Inputs inputs, RunOutcome& outcome) {
  try {
    const Settings& settings = inputs.settings;
    const ChosenQuote chosen =
        choose_and_read_quote(*inputs.quotes.file, inputs.quotes.size, board.quotes,
                              host.clock.hundredths_since_midnight());
    inputs.quotes.file.reset();
    std::optional<FileSystem::Look> output_seen;
    const std::string output = host_path(host.files, settings.output_path, &output_seen);
    outcome.output = output;
    refuse_board_file_as_output(host.files, names, board, inputs, output, output_seen);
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
    BoardPaths board;
    Inputs inputs;
    // A control file that cannot be read ends the run before the trap, with a diagnostic.
    auto failed = open_inputs(host.files, names, board, outcome, inputs);
    if (!failed) {
      failed = write_bulletin_or_name_failure(host, names, board, std::move(inputs), outcome);
    }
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
