#include "run_sequence.h"

#include "board_files.h"
#include "bulletin.h"
#include "code_sets.h"
#include "dos_path.h"
#include "failure.h"
#include "failure_screen.h"
#include "quote_pool.h"
#include "required_files.h"

namespace bbsquote {
namespace {

bool required_files_present(Host& host, RunState& s) {
  for (const auto name : {kControlFileName, kQuoteFileName}) {
    s.tested_file_name = name;
    if (!require_file(host.files, find_dos_name(host.files, name))) return false;
  }
  return true;
}

void make_bulletin(Host& host, RunState& s) {
  choose_quote(host.files, host.clock.hundredths_since_midnight(), s);
  compose(s);
  write_bulletin(host.files, host_path(host.files, s.output_path), s.bulletin);
}

void finish(Console& console) {
  console.set_colour(7, 0);
  console.write_line(" ");
  console.clear();
}

}  // namespace

void read_settings(FileSystem& files, RunState& s) {
  s.control = read_control_file(files, find_dos_name(files, kControlFileName));
  s.display_name = display_name(s.control);
  s.location = trimmed_location(s.control);
  s.bbs_type = s.control.bbs_type;
  s.output_path = effective_output_path(s.control);
}

void choose_quote(FileSystem& files, std::uint32_t seed, RunState& s, int quote_number) {
  ChosenQuote chosen =
      choose_and_read_quote(files, find_dos_name(files, kQuoteFileName), seed, quote_number);
  s.pool_size = chosen.pool_size;
  s.quote_number = chosen.number;
  s.quote_text = std::move(chosen.text);
}

void compose(RunState& s) {
  const CodeSet codes = select_codes(s.bbs_type);
  s.bulletin = compose_bulletin(s.quote_number, s.quote_text, s.display_name, s.location,
                                codes.clear, codes.pause);
}

int run(Host& host, RunState& s) {
  try {
    host.console.set_colour(7, 0);  // the console's own starting colour, whatever came before
    host.console.clear();
    if (required_files_present(host, s)) {
      read_settings(host.files, s);
      try {  // the failure trap
        make_bulletin(host, s);
      } catch (const Failure&) {
        fail(host.files, host.console, host.keyboard, s.tested_file_name);
      }
    } else {
      fail(host.files, host.console, host.keyboard, s.tested_file_name);
    }
    finish(host.console);
  } catch (const Failure& failure) {
    host.console.report(failure.what());
  }
  return 0;
}

}  // namespace bbsquote
