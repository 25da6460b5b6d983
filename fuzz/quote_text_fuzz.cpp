// Any bytes as an import file: every quote found is one stripped, non-empty line of text, in
// the order and at the lines where the file has them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quote_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  std::size_t previous = 0;
  for (const auto& q : bbsquote::tool::parse_quotes(text)) {
    if (q.text.empty() || q.text.find('\n') != std::string::npos) std::abort();
    if (q.text.front() == ' ' || q.text.back() == ' ' || q.text.back() == '\r') std::abort();
    if (q.line <= previous || q.line > lines) std::abort();
    previous = q.line;
  }
  return 0;
}
