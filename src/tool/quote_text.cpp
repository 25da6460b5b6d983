#include "quote_text.h"

#include <algorithm>
#include <utility>

namespace bbsquote::tool {
namespace {

constexpr std::string_view kSpace = " \t\r\f\v";

std::string_view strip(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

void QuoteCollector::append(QuoteLine& quote, std::string_view part) {
  if (quote.length > 0) {
    if (quote.text.size() < keep_) quote.text += ' ';
    ++quote.length;
  }
  quote.text += part.substr(0, keep_ - std::min(keep_, quote.text.size()));
  quote.length += part.size();
}

void QuoteCollector::end_entry() {
  if (entry_.length > 0) quotes_.push_back(std::move(entry_));
  entry_ = {"", 0};
}

void QuoteCollector::add_line(std::string_view line, std::size_t number) {
  const auto part = strip(line);
  if (part == "%") {
    if (!fortune_) {
      // The lines so far were one entry, not quotes of their own.
      fortune_ = true;
      std::vector<QuoteLine> lines = std::exchange(quotes_, {});
      if (entry_.length > 0) lines.push_back(std::exchange(entry_, {"", 0}));
      for (const auto& l : lines) {
        if (entry_.length == 0) entry_.line = l.line;
        append(entry_, l.text);
        entry_.length += l.length - l.text.size();  // what `keep` cut off
      }
    }
    end_entry();
    return;
  }
  if (part.empty()) return;
  if (!fortune_) end_entry();
  if (entry_.length == 0) entry_.line = number;
  append(entry_, part);
}

std::vector<QuoteLine> QuoteCollector::finish() {
  end_entry();
  return std::exchange(quotes_, {});
}

std::optional<std::string> not_kept_as_text(std::string_view quote) {
  if (quote.empty()) return "it is empty";
  if (kSpace.find(quote.front()) != std::string_view::npos ||
      kSpace.find(quote.back()) != std::string_view::npos) {
    return "it starts or ends with white space";
  }
  if (quote.find('\n') != std::string_view::npos) return "it holds a line break";
  if (quote == "%") return "it is \"%\", which separates fortune entries";
  return std::nullopt;
}

std::string write_quotes(const std::vector<std::string_view>& quotes, TextFormat format) {
  std::string text;
  text.reserve(quotes.size() * 40);
  for (const auto quote : quotes) {
    text += quote;
    text += format == TextFormat::fortune ? "\n%\n" : "\n";
  }
  return text;
}

std::vector<QuoteLine> parse_quotes(std::string_view text) {
  QuoteCollector collector;
  for (std::size_t number = 1; !text.empty(); ++number) {
    const auto end = text.find('\n');
    collector.add_line(text.substr(0, end), number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return collector.finish();
}

}  // namespace bbsquote::tool
