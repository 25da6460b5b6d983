/*
 * Carries out add, import, remove, replace and export on a quote file made of fixed-size records.
 * setup_pool only declares options and leaves a closure in `chosen`; when that runs, new text is
 * first gathered into records and then merged by a run_ function. Those that write do so in a
 * callback of context.writer.rewrite, which receives the old bytes and returns the new ones, or an
 * empty optional for no write. Failures are thrown before new bytes are returned. Quote numbers
 * are positions in the file, counted from 1, so a removal renumbers the quotes after it.
 */
#include "pool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "board_files.h"
#include "byte_strings.h"
#include "dos_path.h"
#include "failure.h"
#include "file_identity.h"
#include "import_sources.h"
#include "limit.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

// A quote file of `bytes` bytes must hold no more quotes than a pool may.
void check_pool_size(const std::string& path, std::size_t bytes) {
  // `bytes` is the size the file would have after the change. The throw comes before the rewrite
  // callback hands back any bytes, so the old pool stays.
  if (const auto limit =
          over_limit(path, kMaxPoolSize, bytes / kQuoteRecordSize, Limit::Unit::quotes)) {
    throw Failure(describe(*limit) + " (nothing was written)");
  }
}

// The records of `adding` that are not in `pool` and come first in `adding`.
std::string only_new(std::string_view pool, std::string_view adding) {
  // The set holds views into both arguments, so whole records are compared without being copied.
  // For a pool of A and B and an addition of B, C, C, one C is kept: B is there already, and the
  // second C fails to insert.
  std::set<std::string_view> seen;
  for (std::size_t at = 0; at < pool.size(); at += kQuoteRecordSize) {
    seen.insert(pool.substr(at, kQuoteRecordSize));
  }
  std::string kept;
  kept.reserve(adding.size());
  for (std::size_t at = 0; at < adding.size(); at += kQuoteRecordSize) {
    const std::string_view record = adding.substr(at, kQuoteRecordSize);
    if (seen.insert(record).second) kept += record;
  }
  return kept;
}

// Throws unless a pool of `records` quotes, in the quote file at `path`, has quote `number`.
void require_quote(const std::string& path, int number, std::size_t records) {
  // Zero is not above `records`, so it needs its own test: callers multiply number - 1 to find the
  // record. With 3 records, 1 to 3 pass and 0 or 4 throw.
  if (number < 1 || static_cast<std::size_t>(number) > records) {
    throw Failure("no quote " + std::to_string(number) + " in " + path + " (it holds " +
                  std::to_string(records) + ")");
  }
}

// The records of a pool, each without its fill.
std::vector<std::string_view> quotes_of(std::string_view pool) {
  // The views point into `pool`, which must outlive the list. Index i stands for quote i + 1, and
  // a record of blanks stays in as an empty view, so the numbering holds.
  std::vector<std::string_view> quotes;
  quotes.reserve(pool.size() / kQuoteRecordSize);
  for (std::size_t at = 0; at < pool.size(); at += kQuoteRecordSize) {
    quotes.push_back(trim_trailing_blanks(pool.substr(at, kQuoteRecordSize)));
  }
  return quotes;
}

}  // namespace

std::string listing(const Cp437Codec& codec, const std::vector<std::string>& lines,
                    const std::string& prefix) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kProblemsShown; ++i) {
    text += prefix + codec.printable(lines[i]) + "\n";
  }
  // With kProblemsShown + 2 lines the text ends in "... and 2 more". With no lines it is empty, so
  // a caller that strips the last newline has to rule that out first.
  if (lines.size() > kProblemsShown) {
    text += "... and " + std::to_string(lines.size() - kProblemsShown) + " more\n";
  }
  return text;
}

// Completes a sentence begun with "replaced " or "would replace ". The result must come from a run
// with `replace` set, since run_add fills in `replaced` only then.
std::string replacement(const AddResult& result) {
  return "the pool of " + count_of(result.replaced, "quote") + " with " +
         count_of(result.added, "quote");
}

AddResult run_add(Context& context, Gathered gathered, const AddValues& values) {
  std::vector<std::string> problems = std::move(gathered.problems);
  AddResult result;
  // Noted before the list may be moved from. With skip_long the long quotes go to result.skipped
  // and the others are still added; otherwise they join the problems, and a single problem stops
  // the whole run.
  const bool too_long = !gathered.too_long.empty();
  if (values.skip_long) {
    result.skipped = std::move(gathered.too_long);
  } else {
    problems.insert(problems.end(), gathered.too_long.begin(), gathered.too_long.end());
  }
  if (!problems.empty()) {
    std::string message = listing(context.codec, problems, "") +
                          "nothing was written: " + count_of(problems.size(), "problem");
    if (gathered.kinds.contains(BoardText::Problem::not_encoded)) {
      message += "; a file already in code page 437 imports with --from CP437";
    }
    if (gathered.kinds.contains(BoardText::Problem::control)) {
      message += "; --raw stores control bytes as they are";
    }
    if (too_long && !values.skip_long) message += "; --skip-long leaves out long quotes";
    throw Failure(message);
  }
  std::string& pool = gathered.records;
  result.added = pool.size() / kQuoteRecordSize;
  try {
    // A missing control file is only noted here, for report_skipped to turn into a warning; the
    // quotes are added all the same.
    result.no_control_file =
        !context.files.regular_file_size(find_dos_name(context.files, kControlFileName));
  } catch (const Failure&) {
    // Something is there; check says what.
  }
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  context.writer.rewrite(path, kLongestQuoteFile, [&](std::optional<std::string> old) {
    // A missing file counts as an empty pool. When the bytes differ from those the caller expects,
    // nothing is written and the flag tells the caller why.
    if (values.unless_changed_from && old.value_or("") != *values.unless_changed_from) {
      result.changed_meanwhile = true;
      return std::optional<std::string>();
    }
    // A pool being replaced need not be whole: replacing it is how a broken one is mended.
    if (values.replace && old) result.replaced = old->size() / kQuoteRecordSize;
    // Starting a replacement from no records lets the steps below serve both cases: `unique` then
    // drops only repeats within the addition, and the size limit weighs the new quotes alone.
    std::string records = values.replace ? std::string() : whole_records(path, std::move(old));
    std::string kept;
    std::string_view adding = pool;
    if (values.unique) {
      kept = only_new(records, pool);
      adding = kept;
      // If 3 of 10 gathered records are known already, `kept` holds 7, so left_out is 3 and added
      // falls from 10 to 7. `adding` now views `kept`, which must live until the append below.
      result.left_out = (pool.size() - adding.size()) / kQuoteRecordSize;
      result.added = adding.size() / kQuoteRecordSize;
    }
    check_pool_size(path, records.size() + adding.size());
    // Tested ahead of the dry_run return, so a trial run fails just as the real one would.
    if (values.replace && result.added == 0) {
      throw Failure("no quote to replace the pool with (nothing was written)");
    }
    if (values.dry_run || result.added == 0) return std::optional<std::string>();
    // With no old records the gathered string can be moved out whole. Not so with `unique`: `pool`
    // still holds the repeats, and only `adding` is without them.
    if (records.empty() && !values.unique) return std::optional<std::string>(std::move(pool));
    records += adding;
    return std::optional<std::string>(std::move(records));
  });
  return result;
}

RemoveResult run_remove(Context& context, const std::vector<int>& numbers) {
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  RemoveResult result;
  context.writer.rewrite(path, kLongestQuoteFile, [&](std::optional<std::string> old) {
    const std::string pool = whole_records(path, std::move(old));
    const auto records = static_cast<int>(pool.size() / kQuoteRecordSize);
    // A set takes a repeated number once, so "remove 4 4" drops one quote, and it keeps the lowest
    // number at begin() for the count below.
    const std::set<int> doomed(numbers.begin(), numbers.end());
    // All numbers are checked before any record is dropped, and all refer to the pool as it was,
    // not to positions after earlier removals.
    for (const int n : doomed) require_quote(path, n, static_cast<std::size_t>(records));
    std::string kept;
    kept.reserve(pool.size());
    // Emptied here so that the list and counts come from this pool alone, should the callback be
    // run again.
    result = {};
    for (int n = 1; n <= records; ++n) {
      const std::string_view record = std::string_view(pool).substr(
          static_cast<std::size_t>(n - 1) * kQuoteRecordSize, kQuoteRecordSize);
      if (doomed.contains(n)) {
        result.removed.push_back({n, std::string(trim_trailing_blanks(record))});
      } else {
        kept += record;
        // Removing 2 and 4 from a pool of 5 moves 3 and 5, so moved_up is 2 and `left` is 3. Quote
        // 1 lies before the lowest removed number and keeps its place.
        if (n > *doomed.begin()) ++result.moved_up;
      }
    }
    result.left = records - static_cast<int>(doomed.size());
    return std::optional<std::string>(std::move(kept));
  });
  return result;
}

std::string run_replace(Context& context, int number, const std::string& text) {
  Gathered gathered;
  gather_quote(text, "TEXT", context.codec, gathered);
  // One text ends up as a problem, as a too-long entry or as a record, so past these two checks
  // gathered.records holds the one record to store.
  if (!gathered.problems.empty()) throw Failure(gathered.problems.front());
  if (!gathered.too_long.empty()) throw Failure(gathered.too_long.front());
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  std::string old_quote;
  context.writer.rewrite(path, kLongestQuoteFile, [&](std::optional<std::string> old) {
    std::string pool = whole_records(path, std::move(old));
    const std::size_t records = pool.size() / kQuoteRecordSize;
    require_quote(path, number, records);
    const std::size_t at = static_cast<std::size_t>(number - 1) * kQuoteRecordSize;
    old_quote = trim_trailing_blanks(std::string_view(pool).substr(at, kQuoteRecordSize));
    // The new record is as long as the old one, so the other quotes keep their places and numbers.
    pool.replace(at, kQuoteRecordSize, gathered.records);
    return std::optional<std::string>(std::move(pool));
  });
  return old_quote;
}

void run_export(Context& context, TextFormat format, std::ostream& out) {
  std::string path;
  const std::string pool = whole_records(path, read_quote_file(context.files, path));
  write_pool_text(context.codec, pool, format, out, "export");
}

// Works in two passes, checking every quote before writing the first, so a pool with a problem
// puts nothing into `out`. `verb` must take plain endings, because the message is built from it:
// "export" gives "exported" and "exports".
void write_pool_text(const Cp437Codec& codec, std::string_view pool, TextFormat format,
                     std::ostream& out, const std::string& verb) {
  const std::vector<std::string_view> quotes = quotes_of(pool);
  std::vector<std::string> problems;
  bool raw_would_do = false;
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    // Spelt out only for a problem: most quotes have none.
    const auto where = [i] { return "quote " + std::to_string(i + 1) + ": "; };
    // Tested before raw mode because --raw is no remedy here: the text form itself cannot carry
    // such a quote.
    if (const auto why = not_kept_as_text(quotes[i])) {
      problems.push_back(where() + *why + "; a text file cannot hold it as it is");
    } else if (codec.raw()) {
      // Raw bytes are not converted, so neither control bytes nor characters the locale lacks
      // stand in the way.
      continue;
    } else if (find_control_byte(quotes[i]) != std::string_view::npos) {
      problems.push_back(where() + "it holds a control byte");
      raw_would_do = true;
    } else if (const auto lacking = codec.lacking(quotes[i])) {
      char byte[8];
      // The cast prevents sign extension: where char is signed, byte 0x9B would otherwise print as
      // 0xFFFFFF9B and be cut off by the buffer.
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(quotes[i][*lacking]));
      problems.push_back(where() + "byte " + byte + " has no form in " + codec.locale_charset());
      raw_would_do = true;
    }
  }
  if (!problems.empty()) {
    throw Failure(listing(codec, problems, "") + "nothing was " + verb +
                  "ed: " + count_of(problems.size(), "problem") +
                  (raw_would_do ? "; --raw " + verb + "s the bytes as they are" : ""));
  }
  // A batch at a time: a few buffers used again and again cost less than one of the whole text.
  constexpr std::size_t kBatch = 1024;
  std::string converted;
  for (std::size_t at = 0; at < quotes.size(); at += kBatch) {
    // 2500 quotes go out as batches of 1024, 1024 and 452; min keeps the last end inside the list.
    const std::vector<std::string_view> batch(
        quotes.begin() + static_cast<std::ptrdiff_t>(at),
        quotes.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBatch, quotes.size())));
    codec.to_locale(write_quotes(batch, format), &converted);
    out << converted;
  }
}

// The option values live in shared pointers because they are filled during parsing and read later
// by the action, both after this function has returned. `chosen` is captured by reference, so it
// must outlive the parsing of `app`.
void setup_pool(CLI::App& app, Action& chosen) {
  struct Values {
    std::vector<std::string> texts;
    AddValues add;
    std::string encoding;
    bool recursive = false;
    std::vector<int> numbers;
  };
  auto v = std::make_shared<Values>();
  const auto report_skipped = [](Context& context, const AddResult& result) {
    if (result.no_control_file) {
      context.warnings.push_back(
          "warning: there is no Quote.ctl here, so this is not a board yet (bbsquote-tool init "
          "makes one)");
    }
    // An empty listing has no last newline, and pop_back on an empty string is undefined.
    if (result.skipped.empty()) return;
    std::string lines = listing(context.codec, result.skipped, "skipped ");
    lines.pop_back();
    context.warnings.push_back(lines);
  };

  auto* add_cmd = app.add_subcommand("add", "Add quotes given on the command line");
  add_cmd->add_option("TEXT", v->texts, "One quote per argument")->required();
  add_cmd->add_flag("--skip-long", v->add.skip_long,
                    "Leave out quotes over 64 bytes instead of failing");
  // Runs during parsing and only records what to do; the work waits for the Context that the
  // action is given.
  add_cmd->callback([v, &chosen, report_skipped] {
    chosen = [v, report_skipped](Context& context) {
      Gathered gathered;
      gather_from_arguments(v->texts, context.codec, gathered);
      report_skipped(context, run_add(context, std::move(gathered), v->add));
      return ExitStatus::success;
    };
  });

  auto* import_cmd = app.add_subcommand("import", "Add quotes from text or fortune files");
  import_cmd
      ->add_option("FILE", v->texts,
                   "One quote per line, or fortune entries; - is stdin; a directory: the quote "
                   "files in it")
      ->required();
  import_cmd->add_flag("--skip-long", v->add.skip_long,
                       "Leave out quotes over 64 bytes instead of failing");
  import_cmd
      ->add_option("--from", v->encoding,
                   "The files' encoding, any name iconv knows (default: the locale's; CP437 "
                   "keeps the bytes)")
      ->option_text("ENCODING");
  import_cmd->add_flag("--dry-run", v->add.dry_run,
                       "Check everything and report, but write nothing");
  import_cmd->add_flag("--unique", v->add.unique,
                       "Leave out quotes already in the pool and repeats within the files");
  import_cmd->add_flag("--replace", v->add.replace,
                       "Make the files' quotes the whole pool, in place of the quotes there");
  import_cmd->add_flag("--recursive", v->recursive,
                       "Read the directories in a directory too, and theirs");
  import_cmd->callback([v, &chosen, report_skipped] {
    chosen = [v, report_skipped](Context& context) {
      Sources sources =
          find_sources(context.files, context.probe, file_identity, v->texts, v->recursive);
      Gathered gathered;
      gather_from_sources(context, sources, v->encoding, gathered);
      // Runs before anything is reported, so a failure leaves no "added" line and no warning about
      // skipped files.
      const AddResult result = run_add(context, std::move(gathered), v->add);
      if (!sources.skipped.empty()) {
        std::string lines = listing(context.codec, sources.skipped, "skipped ");
        lines.pop_back();
        context.warnings.push_back(lines);
      }
      report_skipped(context, result);
      if (v->add.replace) {
        context.out << (v->add.dry_run ? "would replace " : "replaced ") << replacement(result);
      } else {
        context.out << (v->add.dry_run ? "would add " : "added ")
                    << count_of(result.added, "quote");
      }
      // Together with --replace this counts only repeats within the files, as the old quotes are
      // not compared.
      if (v->add.unique) {
        context.out << "; left out " << result.left_out << " already in the pool or repeated";
      }
      context.out << '\n';
      return ExitStatus::success;
    };
  });

  auto* remove_cmd = app.add_subcommand("remove", "Remove quotes by number");
  remove_cmd->add_option("N", v->numbers, "Quote numbers, from 1")->required();
  remove_cmd->callback([v, &chosen] {
    chosen = [v](Context& context) {
      const RemoveResult result = run_remove(context, v->numbers);
      std::string removed;
      for (const auto& quote : result.removed) {
        removed += "removed " + std::to_string(quote.number) + "  " + quote.cp437 + "\n";
      }
      context.out << context.codec.from_cp437(removed, true);
      if (result.moved_up > 0) {
        context.out << count_of(static_cast<std::size_t>(result.moved_up), "later quote")
                    << (result.moved_up == 1 ? " moves" : " move")
                    << " up: see bbsquote-tool list\n";
      }
      if (result.left == 0) {
        context.warnings.push_back(
            "warning: the pool is empty now: bbsquote shows its failure screen (and deletes the "
            "empty Quote.dat) until a quote is added");
      }
      return ExitStatus::success;
    };
  });

  struct ReplaceValues {
    int number = 0;
    std::string text;
  };
  auto r = std::make_shared<ReplaceValues>();
  auto* replace_cmd = app.add_subcommand("replace", "Replace quote N with TEXT");
  replace_cmd->add_option("N", r->number, "The quote's number, from 1")->required();
  replace_cmd->add_option("TEXT", r->text, "The new quote")->required();
  replace_cmd->callback([r, &chosen] {
    chosen = [r](Context& context) {
      const std::string old = run_replace(context, r->number, r->text);
      context.out << context.codec.from_cp437("was " + std::to_string(r->number) + "  " + old)
                  << '\n';
      return ExitStatus::success;
    };
  });

  struct ExportValues {
    std::string file = "-";
    TextFormat format = TextFormat::lines;
  };
  auto e = std::make_shared<ExportValues>();
  auto* export_cmd =
      app.add_subcommand("export", "Write the quotes as text that import reads back");
  export_cmd->add_option("FILE", e->file, "Where to write them; - (the default) is stdout");
  // The transformer turns these words into the enum value before it is stored, and refuses a word
  // that is not among them.
  const std::map<std::string, TextFormat> formats = {{"text", TextFormat::lines},
                                                     {"fortune", TextFormat::fortune}};
  export_cmd
      ->add_option("--format", e->format, "text: one quote per line; fortune: \"%\" lines between")
      ->transform(CLI::CheckedTransformer(formats))
      ->option_text("text|fortune");
  export_cmd->callback([e, &chosen] {
    chosen = [e](Context& context) {
      if (e->file == "-") {
        run_export(context, e->format, context.out);
      } else {
        // Refused before the pool is read: an export never takes a board file's place.
        refuse_board_file(context.files, e->file, "an export");
        // Collected in memory first, so a quote that cannot be exported throws before the target
        // file is touched.
        std::ostringstream text;
        run_export(context, e->format, text);
        context.files.replace(e->file, text.str());
      }
      return ExitStatus::success;
    };
  });
}

}  // namespace bbsquote::tool
