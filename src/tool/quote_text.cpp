#include "quote_text.h"

namespace bbsquote::tool {
namespace {

constexpr std::string_view kSpace = " \t\r\f\v";

std::string_view strip(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::string_view strip_end(std::string_view s) {
  const auto last = s.find_last_not_of(kSpace);
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::vector<QuoteLine> parse_quotes(std::string_view text) {
  const auto lines = split_lines(text);
  bool fortune = false;
  for (const auto line : lines) fortune = fortune || strip_end(line) == "%";

  std::vector<QuoteLine> quotes;
  if (!fortune) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto quote = strip(lines[i]);
      if (!quote.empty()) quotes.push_back({std::string(quote), i + 1});
    }
    return quotes;
  }
  QuoteLine entry{"", 0};
  auto flush = [&] {
    if (!entry.text.empty()) quotes.push_back(entry);
    entry = {"", 0};
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (strip_end(lines[i]) == "%") {
      flush();
      continue;
    }
    const auto part = strip(lines[i]);
    if (part.empty()) continue;
    if (entry.text.empty()) {
      entry.line = i + 1;
    } else {
      entry.text += ' ';
    }
    entry.text += part;
  }
  flush();
  return quotes;
}

}  // namespace bbsquote::tool
