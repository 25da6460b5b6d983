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
std::optional<std::string_view> missing_file(FileSystem& files) {
  for (const auto name : {kControlFileName, kQuoteFileName}) {
    if (!require_file(files, find_dos_name(files, name))) return name;
  }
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
  try {
    start(host.console);
    if (const auto missing = missing_file(host.files)) {
      fail(host.files, host.console, host.keyboard, *missing);
    } else {
      const Settings settings = read_settings(host.files);
      try {  // the failure trap; what it catches is reported against the quote file
        const Quote quote = choose_quote(host.files, host.clock.hundredths_since_midnight());
        const std::string bulletin = compose(settings, quote);
        write_bulletin(host.files, host_path(host.files, settings.output_path), bulletin);
      } catch (const Failure&) {
        fail(host.files, host.console, host.keyboard, kQuoteFileName);
      }
    }
    finish(host.console);
  } catch (const Failure& failure) {
    host.console.report(failure.what());
  }
  return 0;
}

}  // namespace bbsquote
