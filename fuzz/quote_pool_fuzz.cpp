// Any file length, seed and content for Quote.dat: the pool, the choice and the read hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failure.h"
#include "quote_pool.h"
#include "testing/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bbsquote;
  // Eight bytes give a length and four a seed; the rest is file content. The length is independent
  // of that content, so huge files are tried without building one.
  if (size < 12) return 0;
  std::uint64_t length = 0;
  std::uint32_t seed = 0;
  std::memcpy(&length, data, 8);
  std::memcpy(&seed, data + 8, 4);
  try {
    const int pool = pool_size_for_length(length);
    // A length above kLongestQuoteFile must have thrown by now; the handler below checks the
    // converse, that no shorter length is refused.
    if (pool < 0 || pool > kMaxPoolSize || length > kLongestQuoteFile) std::abort();
    const int n = choose_quote_number(pool, seed);
    // An empty pool still has to yield number 1, hence the upper bound of at least 1.
    if (n < 1 || n > std::max(pool, 1)) std::abort();
  } catch (const Failure&) {
    if (length <= kLongestQuoteFile) std::abort();
  }

  const std::string content(reinterpret_cast<const char*>(data) + 12, size - 12);
  testing::MemoryFileSystem files;
  files.files["Quote.dat"] = content;
  const ChosenQuote chosen = choose_and_read_quote(files, "Quote.dat", seed);
  if (chosen.quote.number != choose_quote_number(chosen.pool_size, seed)) std::abort();
  const int n = chosen.quote.number;
  const std::string& quote = chosen.quote.text;
  if (quote.size() != kQuoteRecordSize) std::abort();
  // Numbers count from 1, so quote 3 starts two whole records in.
  const std::size_t start = static_cast<std::size_t>(n - 1) * kQuoteRecordSize;
  for (std::size_t i = 0; i < kQuoteRecordSize; ++i) {
    // Past the end of the content NULs are expected, which covers a cut-off last record and an
    // empty file.
    const char expected = start + i < content.size() ? content[start + i] : '\0';
    if (quote[i] != expected) std::abort();
  }
  return 0;
}
