#include "pool.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <set>

#include "dos_path.h"
#include "failure.h"
#include "limit.h"
#include "quote_pool.h"
#include "required_files.h"
#include "text.h"

namespace bbsquote::tool {
namespace {

// `lines`, a screenful at most and the rest as a count, each behind `prefix`.
std::string listing(const Cp437Codec& codec, const std::vector<std::string>& lines,
                    const std::string& prefix) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kProblemsShown; ++i) {
    text += prefix + codec.printable(lines[i]) + "\n";
  }
  if (lines.size() > kProblemsShown) {
    text += "... and " + std::to_string(lines.size() - kProblemsShown) + " more\n";
  }
  return text;
}

// Quote.dat with `records` more, within the pool's limit.
void check_pool_size(const std::string& path, std::size_t bytes) {
  if (const auto limit =
          over_limit(path, kMaxPoolSize, bytes / kQuoteRecordSize, Limit::Unit::quotes)) {
    throw Failure(describe(*limit) + " (nothing was written)");
  }
}

}  // namespace

AddResult run_add(Context& context, const Gathered& gathered, const AddValues& values) {
  std::vector<std::string> problems = gathered.problems;
  AddResult result;
  std::string pool;
  std::size_t too_long = 0;
  for (const auto& q : gathered.quotes) {
    if (const auto limit = over_limit("quote", kQuoteRecordSize, q.length)) {
      (values.skip_long ? result.skipped : problems).push_back(q.where + ": " + describe(*limit));
      ++too_long;
    } else {
      pool += encode_quote_record(q.text);
    }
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
    if (too_long > 0 && !values.skip_long) message += "; --skip-long leaves out long quotes";
    throw Failure(message);
  }
  result.added = pool.size() / kQuoteRecordSize;
  try {
    result.no_control_file =
        !context.files.regular_file_size(find_dos_name(context.files, kControlFileName));
  } catch (const Failure&) {
    // Something is there; check says what.
  }
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  context.writer.rewrite(path, kLongestQuoteFile, [&](const std::optional<std::string>& old) {
    std::string records = whole_records(path, old);
    check_pool_size(path, records.size() + pool.size());
    if (values.dry_run || result.added == 0) return std::optional<std::string>();
    return std::optional<std::string>(records + pool);
  });
  return result;
}

RemoveResult run_remove(Context& context, const std::vector<int>& numbers) {
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  RemoveResult result;
  context.writer.rewrite(path, kLongestQuoteFile, [&](const std::optional<std::string>& old) {
    const std::string pool = whole_records(path, old);
    const auto records = static_cast<int>(pool.size() / kQuoteRecordSize);
    const std::set<int> doomed(numbers.begin(), numbers.end());
    for (const int n : doomed) {
      if (n < 1 || n > records) {
        throw Failure("no quote " + std::to_string(n) + " in " + path + " (it holds " +
                      std::to_string(records) + ")");
      }
    }
    std::string kept;
    result = {};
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
    result.left = records - static_cast<int>(doomed.size());
    return std::optional<std::string>(kept);
  });
  return result;
}

void setup_pool(CLI::App& app, Action& chosen) {
  struct Values {
    std::vector<std::string> texts;
    AddValues add;
    std::string encoding;
    std::vector<int> numbers;
  };
  auto v = std::make_shared<Values>();
  const auto report_skipped = [](Context& context, const AddResult& result) {
    if (result.no_control_file) {
      context.warnings.push_back(
          "warning: there is no Quote.ctl here, so this is not a board yet (bbsquote-tool init "
          "makes one)");
    }
    if (result.skipped.empty()) return;
    std::string lines = listing(context.codec, result.skipped, "skipped ");
    lines.pop_back();
    context.warnings.push_back(lines);
  };

  auto* add_cmd = app.add_subcommand("add", "Add quotes given on the command line");
  add_cmd->add_option("TEXT", v->texts, "One quote per argument")->required();
  add_cmd->add_flag("--skip-long", v->add.skip_long,
                    "Leave out quotes over 64 bytes instead of failing");
  add_cmd->callback([v, &chosen, report_skipped] {
    chosen = [v, report_skipped](Context& context) {
      Gathered gathered;
      gather_from_arguments(v->texts, context.codec, gathered);
      report_skipped(context, run_add(context, gathered, v->add));
      return ExitStatus::success;
    };
  });

  auto* import_cmd = app.add_subcommand("import", "Add quotes from text or fortune files");
  import_cmd->add_option("FILE", v->texts, "One quote per line, or fortune entries; - is stdin")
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
  import_cmd->callback([v, &chosen, report_skipped] {
    chosen = [v, report_skipped](Context& context) {
      Gathered gathered;
      for (const auto& source : v->texts) {
        gather_from_text(context.open_text(source), source == "-" ? "stdin" : source, context.codec,
                         v->encoding, gathered);
      }
      const AddResult result = run_add(context, gathered, v->add);
      report_skipped(context, result);
      context.out << (v->add.dry_run ? "would add " : "added ") << count_of(result.added, "quote")
                  << '\n';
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
}

}  // namespace bbsquote::tool
