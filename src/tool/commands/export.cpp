/*
 * Turns the pool's fixed-size records into text, for the export command and for the text that edit
 * starts from. write_pool_text works in two passes: the first checks every quote and collects all
 * the problems, the second converts and writes, so a refused pool sends nothing to the output. The
 * command streams to standard output directly, but for a named file it builds the whole text in
 * memory before replacing the file.
 */
#include "export.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "board_guard.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "failure.h"
#include "format_limits.h"
#include "phrasing.h"
#include "quote_pool.h"
#include "quote_text.h"

namespace bbsquote::tool {
namespace {

// The records of a pool, each without its fill.
std::vector<std::string_view> quotes_of(std::string_view pool) {
  std::vector<std::string_view> quotes;
  quotes.reserve(pool.size() / kQuoteRecordSize);
  for (std::size_t at = 0; at < pool.size(); at += kQuoteRecordSize) {
    // The views point into `pool`, which must outlive them. substr() stops at the end of the pool,
    // so a short last piece would not be read past.
    quotes.push_back(trim_trailing_blanks(pool.substr(at, kQuoteRecordSize)));
  }
  return quotes;
}

// --format's word as the number CLI11 reads into a TextFormat, or why it is refused.
std::string format_refusal(std::string& format) {
  // CLI11 passes the word by reference and goes on with what is left in it; an empty return means
  // accepted, and other text is the error shown.
  if (format == "text" || format == "fortune") {
    format = std::to_string(
        static_cast<int>(format == "text" ? TextFormat::lines : TextFormat::fortune));
    return {};
  }
  return "must be text or fortune, not \"" + format + "\"";
}

}  // namespace

void run_export(Context& context, TextFormat format, std::ostream& out) {
  std::string path;
  const std::string pool = whole_records(path, read_quote_file(context.files, path));
  write_pool_text(context.codec, pool, format, out, "export");
}

void write_pool_text(const Cp437Codec& codec, std::string_view pool, TextFormat format,
                     std::ostream& out, const std::string& verb) {
  const std::vector<std::string_view> quotes = quotes_of(pool);
  std::vector<std::string> problems;
  bool raw_would_do = false;
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    // Spelt out only for a problem: most quotes have none.
    const auto where = [i] { return "quote " + std::to_string(i + 1) + ": "; };
    // Tested before raw(), because a quote that a text file cannot hold is refused in raw mode
    // too. The tests after it concern showing the bytes in the locale, which raw output skips.
    if (const auto why = not_kept_as_text(quotes[i])) {
      problems.push_back(where() + *why + "; a text file cannot hold it as it is");
    } else if (codec.raw()) {
      continue;
    } else if (find_control_byte(quotes[i]) != std::string_view::npos) {
      problems.push_back(where() + "it holds a control byte");
      raw_would_do = true;
    } else if (const auto lacking = codec.lacking(quotes[i])) {
      char byte[8];
      // The cast keeps a high byte at two digits: a signed char holding 0xE9 would otherwise print
      // as 0xFFFFFFE9 and be cut short by the buffer.
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(quotes[i][*lacking]));
      problems.push_back(where() + "byte " + byte + " has no form in " + codec.locale_charset());
      raw_would_do = true;
    }
  }
  // `verb` must take a plain "ed" and "s": "export" gives "nothing was exported" and "--raw
  // exports the bytes".
  if (!problems.empty()) {
    throw Failure(listing(codec, problems, "") + "nothing was " + verb +
                  "ed: " + count_of(problems.size(), "problem") +
                  (raw_would_do ? "; --raw " + verb + "s the bytes as they are" : ""));
  }
  // A batch at a time: a few buffers used again and again cost less than one of the whole text.
  constexpr std::size_t kBatch = 1024;
  std::string converted;
  // 2500 quotes go out as batches of 1024, 1024 and 452; std::min keeps the end of the last one
  // inside the vector. `converted` is declared outside the loop so that its storage can be used
  // again.
  for (std::size_t at = 0; at < quotes.size(); at += kBatch) {
    const std::vector<std::string_view> batch(
        quotes.begin() + static_cast<std::ptrdiff_t>(at),
        quotes.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBatch, quotes.size())));
    codec.from_cp437_strict(write_quotes(batch, format), &converted);
    out << converted;
  }
}

void add_format_option(CLI::App* command, TextFormat& format) {
  // A transform rather than a check, because the word itself has to be replaced by the enum's
  // number before CLI11 converts it.
  command->add_option("--format", format, "text: one quote per line; fortune: \"%\" lines between")
      ->transform(CLI::Validator(format_refusal, "FORMAT"))
      ->option_text("text|fortune");
}

namespace {

struct ExportArguments {
  std::string file = "-";
  TextFormat format = TextFormat::lines;
};

ExitStatus export_command(Context& context, const ExportArguments& o) {
  if (o.file == "-") {
    run_export(context, o.format, context.out);
  } else {
    // Refused before the pool is read: an export never takes a board file's place.
    refuse_board_file(context.files, o.file, "an export");
    // A refusal by run_export is thrown while the text is still in memory, so whatever stands at
    // the target is left as it was.
    std::ostringstream text;
    run_export(context, o.format, text);
    context.files.replace(o.file, text.str(), {.follow_link = true});
  }
  return ExitStatus::success;
}

}  // namespace

void setup_export(CLI::App& app, Action& chosen) {
  auto* export_ = app.add_subcommand("export", "Write the quotes as text that import reads back");
  ExportArguments& e = bind_command<ExportArguments>(export_, chosen, export_command);
  export_->add_option("FILE", e.file, "Where to write them; - (the default) is stdout");
  add_format_option(export_, e.format);
}

}  // namespace bbsquote::tool
