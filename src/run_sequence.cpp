#include "run_sequence.h"

#include <optional>
#include <string_view>
#include <utility>

#include "bulletin.h"
#include "code_sets.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "failure_screen.h"
#include "required_files.h"

namespace bbsquote {
namespace {

// The first input file that is not there, if any.
std::optional<std::string_view> missing_file(Host& host, const BoardPaths& board) {
  if (!present_removing_empty(host.files, board.control, host.caught)) return kControlFileName;
  if (!present_removing_empty(host.files, board.quotes, host.caught)) return kQuoteFileName;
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

// An output path that names an input file would replace the pool, or the settings, with the
// bulletin.
void refuse_input_as_output(FileSystem& files, const BoardPaths& board, const std::string& output) {
  const std::pair<std::string_view, const std::string&> inputs[] = {
      {kControlFileName, board.control}, {kQuoteFileName, board.quotes}};
  for (const auto& [name, path] : inputs) {
    if (files.same_file(output, path)) {
      throw Failure(output + " is the board's " + std::string(name) +
                    ": the bulletin is not written over it");
    }
  }
}

// The failure trap covers everything after the control file is read: the choice, the reading
// of the quote and the writing of the bulletin. Whatever fails there, the screen names the quote
// file, as it always has; the file to name, or nothing when the bulletin is written.
std::optional<std::string_view> write_in_trap(Host& host, const BoardPaths& board,
                                              const Settings& settings) {
  try {
    const Quote quote = choose_quote(host.files, board, host.clock.hundredths_since_midnight());
    const std::string output = host_path(host.files, settings.output_path);
    refuse_input_as_output(host.files, board, output);
    write_bulletin(host.files, output, compose(settings, quote));
    return std::nullopt;
  } catch (const Failure& failure) {
    if (host.caught) host.caught(failure);
    return kQuoteFileName;
  }
}

}  // namespace

int run(Host& host) {
  try {
    start(host.console);
    DosNames names = board_names(host.files);
    const BoardPaths board = find_board_paths(names);
    auto failed = missing_file(host, board);
    // A control file that cannot be read ends the run before the trap, with a diagnostic.
    if (!failed) failed = write_in_trap(host, board, read_settings(host.files, board));
    if (failed) fail(host.files, host.console, host.keyboard, names, *failed);
    finish(host.console);
  } catch (const Failure& failure) {
    host.console.report(failure.what());
  }
  return 0;
}

}  // namespace bbsquote
