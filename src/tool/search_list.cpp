/*
 * Prints records of the quote pool as numbered lines. Both commands read the whole pool, choose
 * record numbers and hand them to numbered(), which lays out the lines and converts them together.
 * The callbacks set up for the command line only store an action in `chosen`; the pool is read
 * when that action is called with a Context.
 */
#include "search_list.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "dos_path.h"
#include "failure.h"
#include "limit.h"
#include "quote_pool.h"
#include "required_files.h"
#include "text.h"

namespace bbsquote::tool {
namespace {

// The pool's records read in one go, each 64 bytes (a partial last one filled with 0x00).
std::vector<std::string> read_pool(Context& context) {
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  if (!context.files.regular_file_size(path)) throw Failure(path + ": No such file or directory");
  std::string bytes = read_whole(context.files, path, kLongestQuoteFile);
  const int pool = pool_size_for_length(bytes.size());
  // Makes the length a whole number of records, so that each step of the loop below cuts a full
  // one.
  bytes.resize(static_cast<std::size_t>(pool) * kQuoteRecordSize, '\0');
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(pool));
  for (std::size_t at = 0; at < bytes.size(); at += kQuoteRecordSize) {
    // A record that is blank throughout stays in the list as an empty string, since a quote's
    // number is its place in the file.
    records.emplace_back(
        trim_trailing_blanks(std::string_view(bytes).substr(at, kQuoteRecordSize)));
  }
  return records;
}

// The quotes numbered `numbers` (from 1) as list shows them, converted in one go.
std::string numbered(const Cp437Codec& codec, const std::vector<std::string>& records,
                     const std::vector<int>& numbers) {
  // The width comes from the whole pool, not from the quotes shown, so a search lines up as the
  // list does: among 120 records, 7 gets two blanks before it.
  const std::size_t width = std::to_string(std::max<std::size_t>(records.size(), 1)).size();
  std::string text;
  text.reserve(numbers.size() * (width + 40));
  for (const int n : numbers) {
    const std::string number = std::to_string(n);
    text.append(width - number.size(), ' ');
    text += number;
    text += "  ";
    const std::string& record = records[static_cast<std::size_t>(n - 1)];
    for (const char c : record) {
      // A 0x0A byte inside a record would split its line in two; a raw codec gets the byte
      // unchanged.
      if (c == '\n' && !codec.raw()) {
        text += "\\x0A";  // the line end stays ours alone
      } else {
        text += c;
      }
    }
    text += '\n';
  }
  return codec.from_cp437(text, true);
}

}  // namespace

std::string run_list(Context& context) {
  const std::vector<std::string> records = read_pool(context);
  std::vector<int> all(records.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i + 1);
  return numbered(context.codec, records, all);
}

// Maps one byte to one byte, so a folded text keeps its length, which run_search() relies on when
// it sizes its buffer. The byte is compared as unsigned because char may be signed, which would
// make 0x80 and above negative.
char fold_case(char byte) {
  // Capital → small: Ç ü/Ü é/É ä/Ä å/Å æ/Æ ö/Ö ñ/Ñ.
  static constexpr std::pair<unsigned char, unsigned char> kPairs[] = {
      {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
      {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  for (const auto& [capital, small] : kPairs) {
    if (static_cast<unsigned char>(byte) == capital) return static_cast<char>(small);
  }
  return byte;
}

// Text and records are compared as folded code page 437 bytes, so the needle is converted before
// it is folded. The match may start anywhere in a record, and an empty needle matches them all.
std::string run_search(Context& context, const std::string& text) {
  std::string needle = context.codec.to_cp437(text, "TEXT");
  std::transform(needle.begin(), needle.end(), needle.begin(), fold_case);
  const std::vector<std::string> records = read_pool(context);
  std::vector<int> found;
  // Only this copy is folded; the lines shown are made from `records` and keep their capitals.
  std::string folded;
  for (std::size_t i = 0; i < records.size(); ++i) {
    folded.resize(records[i].size());
    std::transform(records[i].begin(), records[i].end(), folded.begin(), fold_case);
    if (folded.find(needle) != std::string::npos) found.push_back(static_cast<int>(i + 1));
  }
  return numbered(context.codec, records, found);
}

void setup_search_list(CLI::App& app, Action& chosen) {
  // Shared, because the parser fills the string after this function has returned and the stored
  // action reads it later still. `chosen` is held by reference and must outlive the parsing.
  auto text = std::make_shared<std::string>();
  auto* search = app.add_subcommand("search", "List the quotes that hold TEXT, ignoring case");
  search->add_option("TEXT", *text, "What to look for")->required();
  search->callback([text, &chosen] {
    chosen = [text](Context& context) {
      const std::string found = run_search(context, *text);
      // Finding nothing is a warning, and the command still succeeds.
      if (found.empty()) context.warnings.push_back("no quote holds \"" + *text + "\"");
      context.out << found;
      return ExitStatus::success;
    };
  });

  app.add_subcommand("list", "List the quotes with their numbers")->callback([&chosen] {
    chosen = [](Context& context) {
      context.out << run_list(context);
      return ExitStatus::success;
    };
  });
}

}  // namespace bbsquote::tool
