/*
 * Edits the quote file by whole records: both commands hand context.writer.rewrite() one callback
 * that turns the old bytes into the new ones and another that words the change. The quote numbers
 * are checked inside the edit callback, against the same bytes that are then edited, so a bad
 * number throws before new contents are handed back. The removed quotes and the replaced text
 * leave the callbacks through captured locals, which the command functions print afterwards.
 */
#include "remove_replace.h"

#include <set>
#include <string_view>

#include "board_files.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "dos_path.h"
#include "failure.h"
#include "phrasing.h"
#include "quote_import.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

// Throws unless a pool of `records` quotes, in the quote file at `path`, has quote `number`.
void require_quote(const std::string& path, int number, std::size_t records) {
  // The test against 1 is what catches 0, which is never greater than a count; a negative number
  // stops here too, before the cast to an unsigned type.
  if (number < 1 || static_cast<std::size_t>(number) > records) {
    throw Failure("no quote " + std::to_string(number) + " in " + path + " (it holds " +
                  std::to_string(records) + ")");
  }
}

}  // namespace

RemoveResult run_remove(Context& context, const std::vector<int>& numbers) {
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  RemoveResult result;
  context.writer.rewrite(
      path, kLongestQuoteFile,
      [&](std::optional<std::string> old) {
        const std::string pool = whole_records(path, std::move(old));
        const auto records = static_cast<int>(pool.size() / kQuoteRecordSize);
        // The set sorts the numbers and drops repeats, so "3 3" removes one quote, and its first
        // element is the lowest number. Each is checked before the first record is copied: one bad
        // number refuses the whole request.
        const std::set<int> doomed(numbers.begin(), numbers.end());
        for (const int n : doomed) require_quote(path, n, static_cast<std::size_t>(records));
        std::string kept;
        kept.reserve(pool.size());
        // Starting afresh keeps the counts right should this callback run more than once.
        result = {};
        // Removing 2 and 4 from five quotes keeps 1, 3 and 5. Of these, 3 and 5 stand after the
        // lowest removed number, so moved_up ends at 2 and left at 3.
        for (int n = 1; n <= records; ++n) {
          const std::string_view record = std::string_view(pool).substr(
              static_cast<std::size_t>(n - 1) * kQuoteRecordSize, kQuoteRecordSize);
          if (doomed.contains(n)) {
            result.removed.push_back({n, std::string(trim_trailing_blanks(record))});
          } else {
            kept += record;
            if (n > *doomed.begin()) ++result.moved_up;
          }
        }
        // Counted from the set and not from `numbers`, so a repeated number is subtracted once.
        result.left = records - static_cast<int>(doomed.size());
        return std::optional<std::string>(std::move(kept));
      },
      [&] {
        // Depends on the edit callback having filled result first.
        const std::size_t n = result.removed.size();
        return count_of(n, "quote") + (n == 1 ? " is" : " are") + " removed from " + path;
      });
  return result;
}

std::string run_replace(Context& context, int number, const std::string& text) {
  // The text is checked before the quote file is looked up, so a refused text changes nothing
  // there. Only the first problem is told, and a text that is too long only when there is no other
  // problem.
  Gathered gathered;
  gather_quote(text, "TEXT", context.codec, gathered);
  if (!gathered.problems.empty()) throw Failure(gathered.problems.front());
  if (!gathered.too_long.empty()) throw Failure(gathered.too_long.front());
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  std::string old_quote;
  context.writer.rewrite(
      path, kLongestQuoteFile,
      [&](std::optional<std::string> old) {
        std::string pool = whole_records(path, std::move(old));
        const std::size_t records = pool.size() / kQuoteRecordSize;
        require_quote(path, number, records);
        // Numbers count from 1 and offsets from 0: quote 3 begins after two records.
        const std::size_t at = static_cast<std::size_t>(number - 1) * kQuoteRecordSize;
        // Copied out before the bytes are overwritten, as it is what the caller gets back.
        old_quote = trim_trailing_blanks(std::string_view(pool).substr(at, kQuoteRecordSize));
        pool.replace(at, kQuoteRecordSize, gathered.records);
        return std::optional<std::string>(std::move(pool));
      },
      [&] { return "quote " + std::to_string(number) + " is replaced in " + path; });
  return old_quote;
}

namespace {

struct RemoveArguments {
  std::vector<int> numbers;
};

ExitStatus remove_command(Context& context, const RemoveArguments& o) {
  const RemoveResult result = run_remove(context, o.numbers);
  std::string removed;
  for (const auto& quote : result.removed) {
    removed += "removed " + std::to_string(quote.number) + "  " + quote.cp437 + "\n";
  }
  context.out << context.codec.from_cp437_lossy(removed, true);
  if (result.moved_up > 0) {
    context.out << count_of(static_cast<std::size_t>(result.moved_up), "later quote")
                << (result.moved_up == 1 ? " moves" : " move") << " up: see bbsquote-tool list\n";
  }
  if (result.left == 0) {
    context.warnings.push_back(
        "warning: the pool is empty now: bbsquote shows its failure screen (and deletes the "
        "empty Quote.dat) until a quote is added");
  }
  return ExitStatus::success;
}

struct ReplaceArguments {
  int number = 0;
  std::string text;
};

ExitStatus replace_command(Context& context, const ReplaceArguments& o) {
  const std::string old = run_replace(context, o.number, o.text);
  context.out << context.codec.from_cp437_lossy("was " + std::to_string(o.number) + "  " + old)
              << '\n';
  return ExitStatus::success;
}

}  // namespace

void setup_remove_replace(CLI::App& app, Action& chosen) {
  auto* remove = app.add_subcommand("remove", "Remove quotes by number");
  // The options write into the struct that bind_command() returns and that the command later
  // receives, so the binding comes before them.
  RemoveArguments& r = bind_command<RemoveArguments>(remove, chosen, remove_command);
  remove->add_option("N", r.numbers, "Quote numbers, from 1")->required();

  auto* replace = app.add_subcommand("replace", "Replace quote N with TEXT");
  ReplaceArguments& q = bind_command<ReplaceArguments>(replace, chosen, replace_command);
  replace->add_option("N", q.number, "The quote's number, from 1")->required();
  replace->add_option("TEXT", q.text, "The new quote")->required();
}

}  // namespace bbsquote::tool
