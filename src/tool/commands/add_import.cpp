/*
 * Puts quotes from the command line or from files into Quote.dat for the add and import
 * subcommands. Both commands first collect finished records, and the problems met on the way, in a
 * Gathered, then hand it to run_add, which either refuses the lot or rewrites the pool once.
 * Whatever depends on the present pool (its size, repeats, a change made meanwhile) is decided
 * inside the callback given to the writer, from the old bytes passed to it. The counts come back
 * in an AddResult, which the commands turn into warnings and import also into its summary line,
 * once run_add has returned without a Failure.
 */
#include "add_import.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "board_files.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "dos_path.h"
#include "failure.h"
#include "format_limits.h"
#include "import_sources.h"
#include "phrasing.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

// "2 too long, 1 with a control character": what kept quotes out of the pool.
std::string reasons_left_out(const AddResult& result) {
  // Too long comes first, then the text problems in the order of the table below rather than the
  // map's. An empty text means that nothing was left out for these reasons, and import then prints
  // no such clause.
  std::vector<std::string> reasons;
  if (result.too_long > 0) reasons.push_back(std::to_string(result.too_long) + " too long");
  const std::pair<BoardText::Problem, const char*> kinds[] = {
      {BoardText::Problem::not_encoded, " not valid text"},
      {BoardText::Problem::control, " with a control character"},
      {BoardText::Problem::no_form, " with a character a quote cannot hold"}};
  for (const auto& [kind, words] : kinds) {
    // The result is const and a kind may be absent, so this looks the kind up instead of indexing,
    // which would insert an entry.
    const auto found = result.bad.find(kind);
    if (found != result.bad.end() && found->second > 0) {
      reasons.push_back(std::to_string(found->second) + words);
    }
  }
  std::string text;
  for (const auto& reason : reasons) text += (text.empty() ? "" : ", ") + reason;
  return text;
}

// How to read text that is not UTF-8, by the code whose letters its bytes are.
std::string code_hint(const EightBitLetters& letters) {
  // Used twice: alone when the letters point to code page 437, and as the first half of the advice
  // when they point nowhere.
  const std::string cp437 = "a file already in code page 437 imports with --from CP437";
  switch (likelier_code(letters)) {
    case EightBitCode::cp437:
      return cp437;
    case EightBitCode::latin1:
      return "the bytes read as Latin-1 letters: such a file imports with --from ISO-8859-1";
    case EightBitCode::windows_1252:
      return "the bytes read as Windows-1252 letters: such a file imports with --from "
             "WINDOWS-1252";
    // Leaves the switch for the return below, which names both likely encodings.
    case EightBitCode::unsure:
      break;
  }
  return cp437 + ", one in Latin-1 with --from ISO-8859-1";
}

// A quote file of `bytes` bytes must hold no more quotes than a pool may.
void check_pool_size(const std::string& path, std::size_t bytes) {
  // The division drops a partial last record, and a pool of exactly kMaxPoolSize quotes passes.
  if (const std::size_t count = bytes / kQuoteRecordSize; count > kMaxPoolSize) {
    throw Failure(too_many_quotes_message(path, count) + " (nothing was written)");
  }
}

// The records of `adding` that are not in `pool` and come first in `adding`.
std::string only_new(std::string_view pool, std::string_view adding) {
  // The set holds views into both arguments, so records are compared without being copied; it must
  // not outlive either buffer.
  std::set<std::string_view> seen;
  for (std::size_t at = 0; at < pool.size(); at += kQuoteRecordSize) {
    seen.insert(pool.substr(at, kQuoteRecordSize));
  }
  std::string kept;
  kept.reserve(adding.size());
  for (std::size_t at = 0; at < adding.size(); at += kQuoteRecordSize) {
    const std::string_view record = adding.substr(at, kQuoteRecordSize);
    // One set serves for the pool and for what has been kept so far, so a repeat within the new
    // quotes is dropped too. With A in the pool and B, A, B, C to add, B and C are kept, in that
    // order.
    if (seen.insert(record).second) kept += record;
  }
  return kept;
}

}  // namespace

// Reads counts that run_add sets in a dry run as well, so the caller chooses between "replaced"
// and "would replace".
std::string replacement(const AddResult& result) {
  return "the pool of " + count_of(result.replaced, "quote") + " with " +
         count_of(result.added, "quote");
}

// Works in two stages: problems known from gathering are judged first and end in a Failure before
// the writer is called; the rest is settled in the rewrite callback.
AddResult run_add(Context& context, Gathered gathered, const AddRequest& values) {
  std::vector<std::string> problems = std::move(gathered.problems);
  AddResult result;
  const bool too_long = !gathered.too_long.empty();
  // Leaving out every quote that cannot be stored covers long ones, so --skip-bad implies
  // --skip-long.
  const bool skip_long = values.skip_long || values.skip_bad;
  result.skipped = std::move(gathered.bad);
  result.bad = std::move(gathered.left_out);
  // Without skip_bad a text problem refuses the lot instead of leaving a quote out, so no such
  // counts may reach the summary.
  if (!values.skip_bad) result.bad.clear();
  if (skip_long) {
    // A long quote goes to exactly one list: here among the skipped, below among the problems that
    // refuse everything.
    result.too_long = gathered.too_long.size();
    result.skipped.insert(result.skipped.end(), gathered.too_long.begin(), gathered.too_long.end());
  } else {
    problems.insert(problems.end(), gathered.too_long.begin(), gathered.too_long.end());
  }
  // Thrown ahead of the rewrite, which is what makes "nothing was written" true. The hints added
  // below name only options that would change the outcome.
  if (!problems.empty()) {
    std::string message = summary_listing(context.codec, problems, "", values.list_all) +
                          "nothing was written: " + count_of(problems.size(), "problem");
    const bool not_encoded = gathered.kinds.contains(BoardText::Problem::not_encoded);
    // Text that is not text in the locale's code is not made so by storing its bytes.
    if (not_encoded && values.from_files) message += "; " + code_hint(gathered.not_utf8);
    // Held back when some text is also not encoded, since storing raw bytes is no remedy for that.
    if (gathered.kinds.contains(BoardText::Problem::control) && !not_encoded) {
      message += "; --raw stores control bytes as they are";
    }
    if (too_long && !skip_long) message += "; --skip-long leaves out long quotes";
    // Limited to files because add has no --skip-bad. With 3 storable quotes the hint ends in "(3
    // quotes can)", with none in "(none here can)", so the reader knows whether a second try is
    // worthwhile.
    if (!gathered.kinds.empty() && values.from_files) {
      message += "; --skip-bad leaves out every quote that cannot be stored (" +
                 (gathered.storable == 0 ? std::string("none here can")
                                         : count_of(gathered.storable, "quote") + " can") +
                 ")";
    }
    throw Failure(message);
  }
  // These are warnings and not problems: the quotes are still written.
  for (const auto& [name, code] : gathered.other_code) {
    // Its bytes stored as they are would show other letters.
    context.warnings.push_back(
        "warning: " + context.codec.printable(name) + ": its bytes read as " +
        (code == EightBitCode::latin1 ? "Latin-1 letters (--from ISO-8859-1)"
                                      : "Windows-1252 letters (--from WINDOWS-1252)") +
        ", which code page 437 shows as other glyphs");
  }
  if (!gathered.looks_utf8.empty()) {
    // --raw over UTF-8 text stores its bytes, which a bulletin shows as other glyphs.
    std::vector<std::string> warnings;
    for (const auto& where : gathered.looks_utf8) {
      warnings.push_back(where +
                         ": the bytes look like UTF-8 text, and --raw stores them as "
                         "they are (without --raw they are converted)");
    }
    std::string lines = summary_listing(context.codec, warnings, "warning: ", values.list_all);
    // Takes off the newline that ends the listing. The check for an empty list above matters, as
    // pop_back on an empty string is undefined.
    lines.pop_back();
    context.warnings.push_back(lines);
  }
  // A reference, so that the callback can move the buffer itself into the new pool.
  std::string& pool = gathered.records;
  // Provisional: with unique, the callback lowers it once the repeats are known.
  result.added = pool.size() / kQuoteRecordSize;
  try {
    // A missing file gives no size, which sets the flag; a Failure leaves it false.
    result.no_control_file =
        !context.files.regular_file_size(find_dos_name(context.files, kControlFileName));
  } catch (const Failure&) {
    // Something is there; check says what.
  }
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  // The first callback returns the new contents, or nothing to leave the file as it is. The second
  // captures the result by reference, so it can report the count left after repeats are dropped.
  // The old bytes go unread for a plain replace, but are needed when they must be compared.
  context.writer.rewrite(
      path, kLongestQuoteFile,
      [&](std::optional<std::string> old) {
        // A missing file compares equal to "". On this way out result.added still holds the number
        // gathered, so a caller has to look at changed_meanwhile first.
        if (values.unless_changed_from && old.value_or("") != *values.unless_changed_from) {
          result.changed_meanwhile = true;
          return std::optional<std::string>();
        }
        // A pool being replaced need not be whole, nor within the limit: replacing it is how a
        // broken one is mended.
        if (values.replace) {
          // When the old bytes were not read, the size comes from the file system, and no file
          // counts as 0. Division rounds down: at 64 bytes a record, a file of 200 bytes counts as
          // 3 quotes.
          const auto size = old ? std::optional<std::uint64_t>(old->size())
                                : context.files.regular_file_size(path);
          result.replaced = static_cast<std::size_t>(size.value_or(0) / kQuoteRecordSize);
        }
        // With replace the base is empty, so unique then compares the new quotes only with each
        // other.
        std::string records = values.replace ? std::string() : whole_records(path, std::move(old));
        // Declared outside the block below because adding may point into it until the end of the
        // callback.
        std::string kept;
        std::string_view adding = pool;
        if (values.unique) {
          kept = only_new(records, pool);
          adding = kept;
          // With 5 quotes gathered and 2 of them repeats, left_out becomes 2 and added 3.
          result.left_out = (pool.size() - adding.size()) / kQuoteRecordSize;
          result.added = adding.size() / kQuoteRecordSize;
        }
        // Stands before the dry-run exit, so a dry run refuses an oversized pool as a real one
        // does.
        check_pool_size(path, records.size() + adding.size());
        // Without this a replace with no quotes would count as nothing to do and be reported as a
        // success.
        if (values.replace && result.added == 0) {
          throw Failure("no quote to replace the pool with (nothing was written)");
        }
        if (values.dry_run || result.added == 0) return std::optional<std::string>();
        // Hands the gathered buffer over uncopied when there is nothing to append to. Not with
        // unique, where the records to write are in kept and pool still includes the repeats.
        if (records.empty() && !values.unique) return std::optional<std::string>(std::move(pool));
        records += adding;
        return std::optional<std::string>(std::move(records));
      },
      [&] {
        return result.added == 1 ? "the quote is in " + path
                                 : "the " + count_of(result.added, "quote") + " are in " + path;
      },
      values.replace && !values.unless_changed_from ? OldBytes::unread : OldBytes::read);
  return result;
}

namespace {

void report_skipped(Context& context, const AddResult& result, bool all) {
  if (result.no_control_file) {
    context.warnings.push_back(
        "warning: there is no Quote.ctl here, so this is not a board yet (bbsquote-tool init "
        "makes one)");
  }
  // Also guards the pop_back below, which needs a listing that is not empty.
  if (result.skipped.empty()) return;
  std::string lines = summary_listing(context.codec, result.skipped, "skipped ", all);
  lines.pop_back();
  context.warnings.push_back(lines);
}

struct AddArguments {
  std::vector<std::string> texts;
  AddRequest add;
};

// Prints no summary of its own: a long quote left out appears as a warning, and a refusal arrives
// as a Failure.
ExitStatus add_command(Context& context, const AddArguments& o) {
  Gathered gathered;
  gather_from_arguments(o.texts, context.codec, gathered);
  report_skipped(context, run_add(context, std::move(gathered), o.add), false);
  return ExitStatus::success;
}

struct ImportArguments {
  std::vector<std::string> files;
  AddRequest add;
  std::string encoding;
  bool recursive = false;
  bool translit = false;
};

ExitStatus import_command(Context& context, const ImportArguments& o) {
  Sources sources = find_sources(context.files, context.probe, o.files, o.recursive);
  Gathered gathered;
  const ImportOptions options{.skip_bad = o.add.skip_bad,
                              .transliterate = o.translit,
                              .list_changes = o.add.dry_run,
                              .unique = o.add.unique};
  gather_from_sources(context, sources, o.encoding, gathered, options);
  // These three are taken out before gathered is moved into run_add, after which its contents can
  // no longer be relied on.
  const std::size_t overstrikes = gathered.overstrikes;
  const std::size_t changed = gathered.changed;
  const std::vector<std::string> changes = std::move(gathered.changes);
  AddRequest add = o.add;
  // Turns on the hints about --from and --skip-bad in run_add, options that import alone declares.
  add.from_files = true;
  const AddResult result = run_add(context, std::move(gathered), add);
  if (!sources.skipped.empty()) {
    std::string lines = summary_listing(context.codec, sources.skipped, "skipped ", o.add.list_all);
    lines.pop_back();
    context.warnings.push_back(lines);
  }
  report_skipped(context, result, o.add.list_all);
  context.out << summary_listing(context.codec, changes, "would write ", o.add.list_all);
  if (o.add.replace) {
    context.out << (o.add.dry_run ? "would replace " : "replaced ") << replacement(result);
  } else {
    context.out << (o.add.dry_run ? "would add " : "added ") << count_of(result.added, "quote");
  }
  if (const std::string reasons = reasons_left_out(result); !reasons.empty()) {
    // Sums what the reasons list one by one: 2 too long and 1 with a control character print as ";
    // left out 3 (2 too long, 1 with a control character)".
    std::size_t left_out = result.too_long;
    for (const auto& [kind, count] : result.bad) left_out += count;
    context.out << "; left out " << left_out << " (" << reasons << ")";
  }
  // Printed even at 0, so that the user sees that repeats were looked for.
  if (o.add.unique) {
    context.out << "; left out " << result.left_out << " already in the pool or repeated";
  }
  if (changed > 0) {
    context.out << "; " << count_of(changed, "quote") << " transliterated";
  }
  if (overstrikes > 0) {
    context.out << "; " << count_of(overstrikes, "overstrike") << " resolved";
  }
  context.out << '\n';
  return ExitStatus::success;
}

}  // namespace

// The options write into the argument structs during parsing, after this function has returned, so
// those structs must not be locals here; bind_command hands out references to them.
void setup_add_import(CLI::App& app, Action& chosen) {
  auto* add = app.add_subcommand("add", "Add quotes given on the command line");
  AddArguments& a = bind_command<AddArguments>(add, chosen, add_command);
  add->add_option("TEXT", a.texts, "One quote per argument")->required();
  // The one AddRequest field that add exposes; the others keep their defaults.
  add->add_flag("--skip-long", a.add.skip_long,
                "Leave out quotes over 64 bytes instead of failing");

  auto* import = app.add_subcommand("import", "Add quotes from text or fortune files");
  ImportArguments& i = bind_command<ImportArguments>(import, chosen, import_command);
  import
      ->add_option("FILE", i.files,
                   "One quote per line, or fortune entries; - is stdin; a directory: the quote "
                   "files in it")
      ->required();
  import->add_flag("--skip-long", i.add.skip_long,
                   "Leave out quotes over 64 bytes instead of failing");
  import
      ->add_option("--from", i.encoding,
                   "The files' encoding, any name iconv knows (default: the locale's; CP437 "
                   "keeps the bytes)")
      ->option_text("ENCODING")
      ->check(CLI::Validator(encoding_refusal, "ENCODING"));
  import->add_flag("--dry-run", i.add.dry_run, "Check everything and report, but write nothing");
  import->add_flag("--list-all", i.add.list_all,
                   "Name every quote left out and every problem on a line of its own, not a "
                   "summary by reason");
  import->add_flag("--unique", i.add.unique,
                   "Leave out quotes already in the pool and repeats within the files");
  import->add_flag("--replace", i.add.replace,
                   "Make the files' quotes the whole pool, in place of the quotes there");
  import->add_flag("--recursive", i.recursive,
                   "Read the directories in a directory too, and theirs");
  import->add_flag("--skip-bad", i.add.skip_bad,
                   "Leave out, and name, every quote that cannot be stored instead of failing");
  import->add_flag("--translit", i.translit,
                   "Spell a character code page 437 lacks more plainly: a letter without its "
                   "accent, typographic punctuation in ASCII");
}

}  // namespace bbsquote::tool
