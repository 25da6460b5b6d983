// What the board's formats cannot hold, each limit worded in one place for both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bbsquote {

/// One quote record of Quote.dat.
inline constexpr std::size_t kQuoteRecordSize = 64;
inline constexpr int kMaxPoolSize = 32767;
/// The longest quote file: one byte more and its pool exceeds kMaxPoolSize.
inline constexpr std::uint64_t kLongestQuoteFile =
    kMaxPoolSize * kQuoteRecordSize + kQuoteRecordSize / 2 - 1;

/// "first name is 26 bytes long; the limit is 25": a value too long for its field.
std::string too_long_message(std::string_view field, std::size_t actual, std::size_t width);

/// The quote file `name` is longer than kLongestQuoteFile, so its pool exceeds kMaxPoolSize.
std::string pool_overflow_message(std::string_view name);

/// "Quote.dat would hold 32768 quotes; the limit is 32767": a change that would overfill a pool.
std::string too_many_quotes_message(std::string_view name, std::size_t count);

/// Reading stopped at `count` quotes, more than a pool holds: the rest of `name` is unread.
std::string pool_full_message(std::string_view name);

/// A file of `size` bytes, more than `limit`, which such a file may hold.
std::string oversized_file_message(std::string_view path, std::uint64_t size, std::uint64_t limit);

}  // namespace bbsquote
