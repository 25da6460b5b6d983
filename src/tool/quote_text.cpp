/*
 * Sorts lines into quotes before it is known which of two layouts the text has. QuoteCollector
 * takes each line for a quote until a lone "%" comes, then folds the lines so far into one entry
 * and joins lines from there on. The kept text lies in one string that entries refer to by offset,
 * so the entry being gathered must stay last in it. parse_quotes() shows the order of calls:
 * add_line() for each line, finish(), then quote().
 */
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

// `size` counts the bytes kept, `length` those the whole quote would have. With `keep` 5, "abc"
// and then "def" give "abc d", size 5 and length 7.
void QuoteCollector::append(std::string_view part) {
  if (entry_.length > 0) {
    if (entry_.size < keep_) {
      kept_ += ' ';
      ++entry_.size;
    }
    ++entry_.length;
  }
  const std::string_view taken = part.substr(0, keep_ - std::min(keep_, entry_.size));
  kept_ += taken;
  entry_.size += taken.size();
  entry_.length += part.size();
}

void QuoteCollector::end_entry() {
  // An entry with neither text nor marks is dropped, so "%" lines in a row add no empty quotes.
  if (started(entry_)) quotes_.push_back(entry_);
  entry_ = {kept_.size(), 0, 0, 0, 0};
}

void QuoteCollector::add_untaken_line(std::size_t number, unsigned marks) {
  if (!fortune_) end_entry();
  if (!started(entry_)) entry_.line = number;
  entry_.marks |= marks;
}

void QuoteCollector::add_line(std::string_view line, std::size_t number, unsigned marks) {
  const auto part = strip(line);
  if (part == "%") {
    if (!fortune_) {
      // The lines so far were one entry, not quotes of their own.
      fortune_ = true;
      end_entry();
      // Both are moved out first, because append() writes to kept_ while the old text is still
      // being read.
      const std::string lines = std::exchange(kept_, {});
      const std::vector<Entry> entries = std::exchange(quotes_, {});
      entry_ = {};
      for (const auto& e : entries) {
        if (!started(entry_)) entry_.line = e.line;
        entry_.marks |= e.marks;
        if (e.length == 0) continue;  // a line that was not taken
        append(std::string_view(lines).substr(e.start, e.size));
        // append() counted only the kept bytes: with `keep` 5, a line of 9 adds 5 there and 4
        // here.
        entry_.length += e.length - e.size;  // what `keep` cut off
      }
    }
    end_entry();
    return;
  }
  if (part.empty()) return;
  // Without "%" lines the quote before ends only now, so the latest line stays in entry_ and a "%"
  // can still claim it.
  if (!fortune_) end_entry();
  if (!started(entry_)) entry_.line = number;
  entry_.marks |= marks;
  append(part);
}

void QuoteCollector::finish() {
  end_entry();
}

QuoteLine QuoteCollector::quote(std::size_t i) const {
  const Entry& e = quotes_.at(i);
  return {std::string_view(kept_).substr(e.start, e.size), e.line, e.length, e.marks};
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

std::vector<ParsedQuote> parse_quotes(std::string_view text) {
  QuoteCollector collector;
  for (std::size_t number = 1; !text.empty(); ++number) {
    const auto end = text.find('\n');
    collector.add_line(text.substr(0, end), number);
    // A last line without a line end was taken whole; after a final line end the text is empty,
    // and no extra line is counted.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  collector.finish();
  std::vector<ParsedQuote> quotes;
  for (std::size_t i = 0; i < collector.count(); ++i) {
    const QuoteLine q = collector.quote(i);
    quotes.push_back({std::string(q.text), q.line});
  }
  return quotes;
}

}  // namespace bbsquote::tool
