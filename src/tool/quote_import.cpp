#include "quote_import.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_set>

#include "byte_strings.h"
#include "format_limits.h"
#include "quote_pool.h"
#include "quote_text.h"

namespace bbsquote::tool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void add_problem(Gathered& into, const std::string& where, const BoardText& text) {
  into.problems.push_back(where + text.message);
  into.kinds.insert(text.problem);
}

// A quote of `length` bytes, of which `text` holds the first, into a record or among the long.
template <typename Where>
void add_quote(Gathered& into, std::string_view text, std::size_t length, const Where& where) {
  if (length > kQuoteRecordSize) {
    into.too_long.push_back(where() + ": " + too_long_message("quote", length, kQuoteRecordSize));
  } else {
    append_quote_record(into.records, text);
  }
}

// The quotes gathered, each repeated record once with `unique`.
std::size_t quotes_in(const Gathered& gathered, bool unique) {
  std::size_t left_out = 0;
  for (const auto& [kind, count] : gathered.left_out) left_out += count;
  std::size_t records = gathered.records.size() / kQuoteRecordSize;
  if (unique) {
    std::unordered_set<std::string_view> seen;
    for (std::size_t at = 0; at < gathered.records.size(); at += kQuoteRecordSize) {
      seen.insert(std::string_view(gathered.records).substr(at, kQuoteRecordSize));
    }
    records = seen.size();
  }
  return records + gathered.too_long.size() + left_out;
}

// The quotes a collector holds, each that fits a record once, counted a quote at a time as
// they are finished.
class DistinctQuotes {
 public:
  std::size_t in(const QuoteCollector& collector) {
    if (collector.fortune() != fortune_) {
      // The lines so far became one entry.
      *this = {};
      fortune_ = collector.fortune();
    }
    for (; looked_ < collector.finished(); ++looked_) {
      const QuoteLine q = collector.quote(looked_);
      if (q.length > kQuoteRecordSize) {
        ++long_ones_;
      } else {
        seen_.emplace(q.text);
      }
    }
    // The quote still open may yet be a repeat: the pool's own check counts it at the end.
    return seen_.size() + long_ones_;
  }

 private:
  std::set<std::string> seen_;
  std::size_t looked_ = 0;
  std::size_t long_ones_ = 0;
  bool fortune_ = false;
};

// What a line gives its quote to carry: the kind of problem that keeps it out, or a change.
constexpr unsigned kNotEncoded = 1, kControl = 2, kNoForm = 4, kChanged = 8;
constexpr unsigned kBad = kNotEncoded | kControl | kNoForm;

unsigned mark_of(BoardText::Problem problem) {
  switch (problem) {
    case BoardText::Problem::not_encoded:
      return kNotEncoded;
    case BoardText::Problem::control:
      return kControl;
    case BoardText::Problem::no_form:
      return kNoForm;
    case BoardText::Problem::none:
      break;
  }
  return 0;
}

BoardText::Problem first_problem(unsigned marks) {
  if (marks & kNotEncoded) return BoardText::Problem::not_encoded;
  if (marks & kControl) return BoardText::Problem::control;
  return BoardText::Problem::no_form;
}

}  // namespace

void gather_from_text(const ReadChunk& read, const std::string& name, const Cp437Codec& codec,
                      const std::string& encoding, Gathered& into, const ImportOptions& options) {
  const bool as_utf8 =
      !codec.raw() && is_utf8_name(encoding.empty() ? codec.locale_charset() : encoding);
  codec.to_cp437_strict("", encoding);  // an encoding iconv does not know fails before any reading
  const Cp437Options conversion{.overstrike = true,
                                .transliterate = options.transliterate,
                                .list_changes = options.list_changes};
  // Enough of a quote to store it; a longer one is only measured.
  QuoteCollector collector(kQuoteRecordSize);
  // From the sources before this one.
  const std::size_t earlier = quotes_in(into, options.unique);
  DistinctQuotes distinct;  // with unique: this source's
  const bool as_cp437 = !codec.raw() && equal_ignoring_ascii_case(encoding, "CP437");
  EightBitLetters letters;  // read as code page 437: what its bytes say
  BoardText text;           // one for every line, so that its buffers are made once
  std::string line;
  std::size_t number = 1;
  bool stopped = false;
  const auto where = [&name](std::size_t at) { return name + ":" + std::to_string(at); };
  auto take_line = [&] {
    std::string_view bytes = line;
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    if (number == 1 && as_utf8 && bytes.starts_with(kByteOrderMark)) {
      bytes.remove_prefix(kByteOrderMark.size());
    }
    if (bytes.empty()) {
      // Nothing to convert or keep, however many come.
      line.clear();
      ++number;
      return;
    }
    codec.to_cp437_strict(bytes, encoding, text, conversion);
    if (as_cp437) weigh_eight_bit(bytes, letters);
    if (as_utf8 && text.problem == BoardText::Problem::not_encoded) {
      weigh_eight_bit(bytes, into.not_utf8);
    }
    if (text.problem != BoardText::Problem::none) {
      if (options.skip_bad) {
        into.bad.push_back(where(number) + text.message);
      } else {
        add_problem(into, where(number), text);
      }
      collector.add_untaken_line(number, mark_of(text.problem));
    } else {
      if (codec.raw() && looks_like_utf8(bytes)) into.looks_utf8.push_back(where(number));
      into.overstrikes += text.overstrikes;
      for (const auto& change : text.changes) into.changes.push_back(where(number) + change);
      collector.add_line(text.cp437, number, text.transliterated > 0 ? kChanged : 0);
    }
    // Repeats, to be left out, count once; the check is made again at every 1024th of them.
    const auto over = [&](std::size_t count) {
      return earlier + count > static_cast<std::size_t>(kMaxPoolSize);
    };
    if (over(collector.count()) &&
        (!options.unique || collector.count() > kRepeatsRead ||
         (collector.count() % 1024 == 0 && over(distinct.in(collector))))) {
      into.problems.push_back(where(number) + ": " + pool_full_message(name));
      stopped = true;
    }
    line.clear();
    ++number;
  };
  std::string buffer(1 << 16, '\0');
  std::size_t bytes = 0;
  while (!stopped) {
    const std::size_t n = read(buffer);
    if (n == 0) break;
    if ((bytes += n) > kLongestSource) {
      into.problems.push_back(name + ": more than " + std::to_string(kLongestSource >> 20) +
                              " MiB; the rest of it was not read");
      stopped = true;
      break;
    }
    // A line at a time, to its end or to where it is too long.
    for (std::size_t i = 0; i < n && !stopped;) {
      const char* start = buffer.data() + i;
      const auto* end = static_cast<const char*>(std::memchr(start, '\n', n - i));
      const std::size_t length = end == nullptr ? n - i : static_cast<std::size_t>(end - start);
      const std::size_t room = kLongestLine - line.size();
      line.append(start, std::min(length, room));
      if (length > room) {
        into.problems.push_back(where(number) + ": line is longer than " +
                                std::to_string(kLongestLine) + " bytes; the rest of " + name +
                                " was not read");
        stopped = true;
      } else if (end != nullptr) {
        take_line();
      }
      i += length + 1;
    }
  }
  if (!stopped && !line.empty()) take_line();
  if (const EightBitCode code = likelier_code(letters);
      code != EightBitCode::cp437 && code != EightBitCode::unsure) {
    into.other_code.emplace_back(name, code);
  }
  collector.finish();
  into.records.reserve(into.records.size() + collector.count() * kQuoteRecordSize);
  for (std::size_t i = 0; i < collector.count(); ++i) {
    const QuoteLine q = collector.quote(i);
    // A quote with a line refused is never stored; without skip_bad the refusal stops the
    // lot, and the rest of it is still measured, so that every problem is found in one pass.
    if (q.marks & kBad && (options.skip_bad || q.length == 0)) {
      ++into.left_out[first_problem(q.marks)];
      continue;
    }
    if (q.marks & kChanged && q.length <= kQuoteRecordSize) ++into.changed;
    if (!(q.marks & kBad) && q.length <= kQuoteRecordSize) ++into.storable;
    add_quote(into, q.text, q.length, [&] { return where(q.line); });
  }
}

void gather_quote(const std::string& text, const std::string& where, const Cp437Codec& codec,
                  Gathered& into) {
  const BoardText board = codec.to_cp437_strict(text);
  if (codec.raw() && looks_like_utf8(text)) into.looks_utf8.push_back(where);
  if (board.problem != BoardText::Problem::none) {
    add_problem(into, where, board);
  } else if (board.cp437.find_first_not_of(' ') == std::string::npos) {
    into.problems.push_back(where + ": no quote, only blanks");
  } else {
    add_quote(into, board.cp437, board.cp437.size(), [&] { return where; });
  }
}

void gather_from_arguments(const std::vector<std::string>& texts, const Cp437Codec& codec,
                           Gathered& into) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    gather_quote(texts[i], "argument " + std::to_string(i + 1), codec, into);
  }
}

}  // namespace bbsquote::tool
