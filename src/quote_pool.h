// Quote.dat: the pool of 64-byte quote records, its size, and the choice of one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_system.h"
#include "format_limits.h"

namespace bbsquote {

/// The pool of a quote file of `length` bytes: length / 64 rounded to the nearest whole number,
/// a tie going to the even one. Throws Failure when that exceeds kMaxPoolSize.
int pool_size_for_length(std::uint64_t length);

/// floor(r × pool_size) + 1 for the first value r, uniform on [0, 1), of a generator seeded with
/// `seed`; 1 for an empty pool. The same seed always gives the same number.
int choose_quote_number(int pool_size, std::uint32_t seed);

/// A quote record and its number in the pool, from 1.
struct Quote {
  int number = 0;
  std::string text;  ///< all 64 bytes, blank fill included
};

/// A quote chosen and read from the one open quote file, so that its size and its record come
/// from the same file even while another program replaces it.
struct ChosenQuote {
  int pool_size = 0;
  Quote quote;
};

/// Sizes the pool of the quote file at `path`, chooses a number from `seed` (or takes
/// `quote_number` when it is not 0) and reads that record, all from one open of the file. An
/// empty file is a Failure, as the presence test would have found it; a short one is not.
ChosenQuote choose_and_read_quote(FileSystem& files, const std::string& path, std::uint32_t seed,
                                  int quote_number = 0);
/// The same from `file`, already open and `length` bytes long as its opener saw it (`path` names
/// it in failures), and closed here. A file cut since, so that the record is not all there, is
/// sized again and the choice made from it as it is then (emptied, it is a Failure as before):
/// its missing bytes are never read as NULs.
ChosenQuote choose_and_read_quote(File& file, std::uint64_t length, const std::string& path,
                                  std::uint32_t seed, int quote_number = 0);

/// `text` blank-filled to one quote record. Throws Failure when it is longer than a record.
std::string encode_quote_record(std::string_view text);

/// The same record appended to `records`, for a pool built a quote at a time.
void append_quote_record(std::string& records, std::string_view text);

}  // namespace bbsquote
