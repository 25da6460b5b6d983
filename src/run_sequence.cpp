#include "run_sequence.h"

#include <optional>
#include <string_view>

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
std::optional<std::string_view> missing_file(FileSystem& files, const BoardPaths& board) {
  if (!require_file(files, board.control)) return kControlFileName;
  if (!require_file(files, board.quotes)) return kQuoteFileName;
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

int run(Host& host) {
  try {
    start(host.console);
    DosNames names = board_names(host.files);
    const BoardPaths board = find_board_paths(names);
    if (const auto missing = missing_file(host.files, board)) {
      fail(host.files, host.console, host.keyboard, names, *missing);
    } else {
      const Settings settings = read_settings(host.files, board);
      try {  // the failure trap; what it catches is reported against the quote file
        const Quote quote = choose_quote(host.files, board, host.clock.hundredths_since_midnight());
        const std::string bulletin = compose(settings, quote);
        write_bulletin(host.files, host_path(host.files, settings.output_path), bulletin);
      } catch (const Failure&) {
        fail(host.files, host.console, host.keyboard, names, kQuoteFileName);
      }
    }
    finish(host.console);
  } catch (const Failure& failure) {
    host.console.report(failure.what());
  }
  return 0;
}

}  // namespace bbsquote
