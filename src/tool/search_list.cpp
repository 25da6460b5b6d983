#include "search_list.h"

#include <CLI/CLI.hpp>
#include <algorithm>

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
  bytes.resize(static_cast<std::size_t>(pool) * kQuoteRecordSize, '\0');
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(pool));
  for (std::size_t at = 0; at < bytes.size(); at += kQuoteRecordSize) {
    records.emplace_back(
        trim_trailing_blanks(std::string_view(bytes).substr(at, kQuoteRecordSize)));
  }
  return records;
}

// The quotes numbered `numbers` (from 1) as list shows them, converted in one go.
std::string numbered(const Cp437Codec& codec, const std::vector<std::string>& records,
                     const std::vector<int>& numbers) {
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

void setup_search_list(CLI::App& app, Action& chosen) {
  app.add_subcommand("list", "List the quotes with their numbers")->callback([&chosen] {
    chosen = [](Context& context) {
      context.out << run_list(context);
      return ExitStatus::success;
    };
  });
}

}  // namespace bbsquote::tool
