#include "search_list.h"

#include <algorithm>
#include <array>
#include <memory>

#include "board_files.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "dos_path.h"
#include "failure.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

// The pool's records read in one go, each 64 bytes (a partial last one filled with 0x00).
std::string read_pool(Context& context) {
  std::string path;
  std::string pool = read_quote_file(context.files, path);
  pool.resize(static_cast<std::size_t>(pool_size_for_length(pool.size())) * kQuoteRecordSize, '\0');
  return pool;
}

std::string_view quote(std::string_view pool, int number) {
  return trim_trailing_blanks(
      pool.substr(static_cast<std::size_t>(number - 1) * kQuoteRecordSize, kQuoteRecordSize));
}

// Writes the quotes numbered `numbers` (from 1) as list shows them, converted a batch at a time:
// a few buffers used again and again cost less than one of the whole listing.
void write_numbered(const Cp437Codec& codec, std::string_view pool, const std::vector<int>& numbers,
                    std::ostream& out) {
  constexpr std::size_t kBatch = 1024;
  const std::size_t width =
      std::to_string(std::max<std::size_t>(pool.size() / kQuoteRecordSize, 1)).size();
  std::string text;
  text.reserve(kBatch * (width + 3 + kQuoteRecordSize));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string number = std::to_string(numbers[i]);
    text.append(width - number.size(), ' ');
    text += number;
    text += "  ";
    const std::string_view q = quote(pool, numbers[i]);
    if (codec.raw() || q.find('\n') == std::string_view::npos) {
      text += q;
    } else {
      for (const char c : q) {
        if (c == '\n') {
          text += "\\x0A";  // the line end stays ours alone
        } else {
          text += c;
        }
      }
    }
    text += '\n';
    if ((i + 1) % kBatch == 0 || i + 1 == numbers.size()) {
      out << codec.from_cp437_lossy(text, true);
      text.clear();
    }
  }
}

}  // namespace

void run_list(Context& context) {
  const std::string pool = read_pool(context);
  std::vector<int> all(pool.size() / kQuoteRecordSize);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i + 1);
  write_numbered(context.codec, pool, all, context.out);
}

namespace {

// Capital → small: Ç ü/Ü é/É ä/Ä å/Å æ/Æ ö/Ö ñ/Ñ, and A–Z.
constexpr std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) table[b] = static_cast<unsigned char>(b);
  for (std::size_t b = 'A'; b <= 'Z'; ++b) table[b] = static_cast<unsigned char>(b - 'A' + 'a');
  constexpr std::pair<unsigned char, unsigned char> kPairs[] = {
      {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
      {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
  for (const auto& [capital, small] : kPairs) table[capital] = small;
  return table;
}();

}  // namespace

char fold_case(char byte) {
  return static_cast<char>(kFolded[static_cast<unsigned char>(byte)]);
}

std::size_t run_search(Context& context, const std::string& text) {
  std::string needle = context.codec.to_cp437_or_throw(text, "TEXT");
  std::transform(needle.begin(), needle.end(), needle.begin(), fold_case);
  const std::string pool = read_pool(context);
  // Folded a quote at a time into one small buffer, not a second copy of the pool.
  std::array<char, kQuoteRecordSize> folded{};
  std::vector<int> found;
  for (int n = 1; static_cast<std::size_t>(n) * kQuoteRecordSize <= pool.size(); ++n) {
    const std::string_view q = quote(pool, n);
    std::transform(q.begin(), q.end(), folded.begin(), fold_case);
    if (std::string_view(folded.data(), q.size()).find(needle) != std::string_view::npos) {
      found.push_back(n);
    }
  }
  write_numbered(context.codec, pool, found, context.out);
  return found.size();
}

namespace {

// As grep does, for scripts that test it: no match is status 1, and says nothing.
ExitStatus search_command(Context& context, const std::string& text) {
  return run_search(context, text) == 0 ? ExitStatus::failure : ExitStatus::success;
}

ExitStatus list_command(Context& context, const NoOptions&) {
  run_list(context);
  return ExitStatus::success;
}

}  // namespace

void setup_search_list(CLI::App& app, Action& chosen) {
  auto* search = app.add_subcommand("search", "List the quotes that hold TEXT, ignoring case");
  search
      ->add_option("TEXT", bind_command<std::string>(search, chosen, search_command),
                   "What to look for")
      ->required();
  bind_command<NoOptions>(app.add_subcommand("list", "List the quotes with their numbers"), chosen,
                          list_command);
}

}  // namespace bbsquote::tool
