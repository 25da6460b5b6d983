#include "testing/expected_bulletin.h"

#include <regex>

#include "bulletin.h"
#include "code_sets.h"
#include "control_file.h"
#include "quote_pool.h"

namespace bbsquote::testing {

std::string expected_bulletin(const std::string& written, const std::string& control,
                              const std::string& pool) {
  std::smatch m;
  if (!std::regex_search(written, m, std::regex("Quote Number: ([0-9]+)\r\n"))) {
    return "(no quote number)";
  }
  const int n = std::stoi(m[1]);
  const ControlRecord r = decode_control_record(control);
  std::string quote(kQuoteRecordSize, '\0');
  const auto start = static_cast<std::size_t>(n - 1) * kQuoteRecordSize;
  if (start < pool.size()) {
    const std::string part = pool.substr(start, kQuoteRecordSize);
    quote.replace(0, part.size(), part);
  }
  const CodeSet codes = select_codes(r.bbs_type);
  return compose_bulletin(n, quote, display_name(r), trimmed_location(r), codes.clear,
                          codes.pause) +
         "\r\n";
}

}  // namespace bbsquote::testing
