/*
 * Builds the texts for values, pools and files that exceed a limit. The functions only return
 * strings; checking and reporting are up to the caller, and the pool limits printed come from the
 * header's constants.
 */
#include "format_limits.h"

namespace bbsquote {

std::string too_long_message(std::string_view field, std::size_t actual, std::size_t width) {
  return std::string(field) + " is " + std::to_string(actual) + " bytes long; the limit is " +
         std::to_string(width);
}

// The byte figure is 32767 * 64 + 31 = 2097119.
std::string pool_overflow_message(std::string_view name) {
  return std::string(name) + " holds more than " + std::to_string(kMaxPoolSize) +
         " quotes (it must be at most " + std::to_string(kLongestQuoteFile) + " bytes)";
}

std::string too_many_quotes_message(std::string_view name, std::size_t count) {
  return std::string(name) + " would hold " + std::to_string(count) + " quotes; the limit is " +
         std::to_string(kMaxPoolSize);
}

// Gives the limit, not a total, because reading stopped before the quotes were all counted.
std::string pool_full_message(std::string_view name) {
  return "more than " + std::to_string(kMaxPoolSize) +
         " quotes, as many as a pool holds; the rest of " + std::string(name) + " was not read";
}

std::string oversized_file_message(std::string_view path, std::uint64_t size, std::uint64_t limit) {
  return std::string(path) + ": " + std::to_string(size) +
         " bytes is more than such a file holds (" + std::to_string(limit) + ")";
}

}  // namespace bbsquote
