#include "quote_pool.h"

#include <algorithm>
#include <random>

#include "board_files.h"
#include "failure.h"
#include "format_limits.h"
#include "record_file.h"

namespace bbsquote {

int pool_size_for_length(std::uint64_t length) {
  std::uint64_t records = length / kQuoteRecordSize;
  const std::uint64_t rest = length % kQuoteRecordSize;
  constexpr std::uint64_t half = kQuoteRecordSize / 2;
  if (rest > half || (rest == half && records % 2 == 1)) ++records;
  if (records > kMaxPoolSize) {
    throw Failure(pool_overflow_message(kQuoteFileName));
  }
  return static_cast<int>(records);
}

int choose_quote_number(int pool_size, std::uint32_t seed) {
  std::mt19937_64 generator(seed);
  // 53 random bits make r = bits / 2^53 exactly uniform on [0, 1); the product is kept in
  // integers so that no rounding can reach pool_size.
  const std::uint64_t bits = generator() >> 11;
  const auto pool = static_cast<std::uint64_t>(pool_size);
  // floor(bits × pool / 2^53) in two halves of bits, as the full product needs 68 bits.
  const std::uint64_t high = (bits >> 26) * pool;
  const std::uint64_t low = ((bits & ((std::uint64_t{1} << 26) - 1)) * pool) >> 26;
  return static_cast<int>((high + low) >> 27) + 1;
}

ChosenQuote choose_and_read_quote(FileSystem& files, const std::string& path, std::uint32_t seed,
                                  int quote_number) {
  auto file = files.open(path, OpenMode::read);
  const std::uint64_t length = file->size();
  return choose_and_read_quote(*file, length, path, seed, quote_number);
}

ChosenQuote choose_and_read_quote(File& file, std::uint64_t length, const std::string& path,
                                  std::uint32_t seed, int quote_number) {
  // A file cut since its size was seen would give NULs for the bytes it lost: it is sized again
  // then, and the choice made from the file as it is; cut again meanwhile, it is a failure.
  for (bool sized_again = false;; sized_again = true) {
    if (length == 0) throw Failure(path + " is empty");
    ChosenQuote chosen;
    chosen.pool_size = pool_size_for_length(length);
    Quote& quote = chosen.quote;
    quote.number = quote_number != 0 ? quote_number : choose_quote_number(chosen.pool_size, seed);
    const std::uint64_t offset = kQuoteRecordSize * static_cast<std::uint64_t>(quote.number - 1);
    quote.text = read_bytes(file, offset, kQuoteRecordSize);
    if (offset < length &&
        quote.text.size() < std::min<std::uint64_t>(length - offset, kQuoteRecordSize)) {
      if (sized_again) throw Failure(path + " was cut short while it was read");
      length = file.size();
      continue;
    }
    quote.text.resize(kQuoteRecordSize, '\0');
    file.close();
    return chosen;
  }
}

std::string encode_quote_record(std::string_view text) {
  std::string record;
  append_quote_record(record, text);
  return record;
}

void append_quote_record(std::string& records, std::string_view text) {
  if (text.size() > kQuoteRecordSize) {
    throw Failure(too_long_message("quote", text.size(), kQuoteRecordSize));
  }
  records += text;
  records.append(kQuoteRecordSize - text.size(), ' ');
}

}  // namespace bbsquote
