#include "search_list.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "board_files.h"
#include "board_reads.h"
#include "byte_strings.h"
#include "command_line.h"
#include "dos_path.h"
#include "failure.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

constexpr int kBatch = 1024;  // records read, and lines converted, at a time

// The pool read a batch of records at a time, each 64 bytes (a partial last one filled with
// 0x00): one buffer used again costs fewer pages than the whole file in memory.
class PoolReader {
 public:
  explicit PoolReader(Context& context) : path_(find_dos_name(context.files, kQuoteFileName)) {
    if (!context.files.regular_file_size(path_)) {
      throw Failure(path_ + ": No such file or directory");
    }
    file_ = context.files.open(path_, OpenMode::read);
    const std::uint64_t size = file_->size();
    if (size > kLongestQuoteFile) throw oversized_board_file(path_, size, kLongestQuoteFile);
    size_ = size;
    count_ = pool_size_for_length(size);
  }

  int count() const { return count_; }

  /// The records from number `first` (from 1), up to a batch of them.
  std::string_view batch(int first) {
    const int records = std::min(kBatch, count_ - first + 1);
    const std::uint64_t offset = static_cast<std::uint64_t>(first - 1) * kQuoteRecordSize;
    const std::size_t length = static_cast<std::size_t>(records) * kQuoteRecordSize;
    // What the file held when it was measured, the rest of a partial record as 0x00.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - std::min(size_, offset)));
    buffer_.resize(length);
    std::size_t filled = 0;
    while (filled < wanted) {
      const std::size_t n =
          file_->read_at(offset + filled, std::span(buffer_).subspan(filled, wanted - filled));
      if (n == 0) break;
      filled += n;
    }
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(filled), buffer_.end(), '\0');
    return buffer_;
  }

  void close() { file_->close(); }

 private:
  std::string path_;
  std::unique_ptr<File> file_;
  std::uint64_t size_ = 0;
  int count_ = 0;
  std::string buffer_;
};

std::string_view quote(std::string_view records, int index) {
  return trim_trailing_blanks(
      records.substr(static_cast<std::size_t>(index) * kQuoteRecordSize, kQuoteRecordSize));
}

// Writes quotes as list shows them, converted a batch at a time: a few buffers used again and
// again cost less than one of the whole listing.
class NumberedWriter {
 public:
  NumberedWriter(const Cp437Codec& codec, int pool_size, std::ostream& out)
      : codec_(codec), width_(std::to_string(std::max(pool_size, 1)).size()), out_(out) {
    text_.reserve(static_cast<std::size_t>(kBatch) * (width_ + 3 + kQuoteRecordSize));
  }

  void add(int number, std::string_view q) {
    const std::string shown = std::to_string(number);
    text_.append(width_ - shown.size(), ' ');
    text_ += shown;
    text_ += "  ";
    if (codec_.raw() || q.find('\n') == std::string_view::npos) {
      text_ += q;
    } else {
      for (const char c : q) {
        if (c == '\n') {
          text_ += "\\x0A";  // the line end stays ours alone
        } else {
          text_ += c;
        }
      }
    }
    text_ += '\n';
    if (++lines_ == kBatch) flush();
  }

  void flush() {
    if (lines_ == 0) return;
    out_ << codec_.from_cp437_lossy(text_, true);
    text_.clear();
    lines_ = 0;
  }

 private:
  const Cp437Codec& codec_;
  std::size_t width_;
  std::ostream& out_;
  std::string text_;
  int lines_ = 0;
};

}  // namespace

void run_list(Context& context) {
  PoolReader pool(context);
  NumberedWriter writer(context.codec, pool.count(), context.out);
  for (int first = 1; first <= pool.count(); first += kBatch) {
    const std::string_view records = pool.batch(first);
    for (int i = 0; static_cast<std::size_t>(i) * kQuoteRecordSize < records.size(); ++i) {
      writer.add(first + i, quote(records, i));
    }
  }
  pool.close();
  writer.flush();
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
  PoolReader pool(context);
  NumberedWriter writer(context.codec, pool.count(), context.out);
  // Folded a quote at a time into one small buffer, not a second copy of the pool.
  std::array<char, kQuoteRecordSize> folded{};
  std::size_t found = 0;
  for (int first = 1; first <= pool.count(); first += kBatch) {
    const std::string_view records = pool.batch(first);
    for (int i = 0; static_cast<std::size_t>(i) * kQuoteRecordSize < records.size(); ++i) {
      const std::string_view q = quote(records, i);
      std::transform(q.begin(), q.end(), folded.begin(), fold_case);
      if (std::string_view(folded.data(), q.size()).find(needle) != std::string_view::npos) {
        writer.add(first + i, q);
        ++found;
      }
    }
  }
  pool.close();
  writer.flush();
  return found;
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
