#include "run_sequence.h"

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

// `missing` is left naming the first file that is not there.
bool required_files_present(FileSystem& files, std::string_view& missing) {
  for (const auto name : {kControlFileName, kQuoteFileName}) {
    missing = name;
    if (!require_file(files, find_dos_name(files, name))) return false;
  }
  return true;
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

Settings read_settings(FileSystem& files) {
  const ControlRecord control = read_control_file(files, find_dos_name(files, kControlFileName));
  return {display_name(control), trimmed_location(control), control.bbs_type,
          effective_output_path(control)};
}

Quote choose_quote(FileSystem& files, std::uint32_t seed) {
  return choose_and_read_quote(files, find_dos_name(files, kQuoteFileName), seed).quote;
}

std::string compose(const Settings& settings, const Quote& quote) {
  const CodeSet codes = select_codes(settings.bbs_type);
  return compose_bulletin(quote.number, quote.text, settings.display_name, settings.location,
                          codes.clear, codes.pause);
}

int run(Host& host) {
  std::string_view named_file;  // the file the failure screen names
  try {
    start(host.console);
    if (required_files_present(host.files, named_file)) {
      const Settings settings = read_settings(host.files);
      named_file = kQuoteFileName;
      try {  // the failure trap
        const Quote quote = choose_quote(host.files, host.clock.hundredths_since_midnight());
        const std::string bulletin = compose(settings, quote);
        write_bulletin(host.files, host_path(host.files, settings.output_path), bulletin);
      } catch (const Failure&) {
        fail(host.files, host.console, host.keyboard, named_file);
      }
    } else {
      fail(host.files, host.console, host.keyboard, named_file);
    }
    finish(host.console);
  } catch (const Failure& failure) {
    host.console.report(failure.what());
  }
  return 0;
}

}  // namespace bbsquote
