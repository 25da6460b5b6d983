// Quotes written as text: one per line, or fortune-style entries between lines holding "%".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbsquote::tool {

/// A quote as its collector found it.
struct QuoteLine {
  std::string_view text;   ///< as written, at most the collector's `keep` bytes of it
  std::size_t line;        ///< where it starts, from 1
  std::size_t length = 0;  ///< the whole quote's length in bytes, of which `text` may be a part
  unsigned marks = 0;      ///< the marks of its lines, or-ed together
};

/// Gathers the quotes of a text from its lines as they come, so that a file need not be held
/// whole. When some line holds only "%", entries are separated by such lines and an entry's
/// lines are joined by one blank, each stripped of surrounding white space; otherwise each line
/// is a quote, stripped of surrounding white space. Blank lines and empty entries are skipped.
class QuoteCollector {
 public:
  /// Quotes longer than `keep` bytes keep only their first `keep` bytes in `text`.
  explicit QuoteCollector(std::size_t keep = std::string::npos) : keep_(keep) {}
  /// Line `number` (from 1), without its line end. Its quote carries `marks`, bits that the
  /// caller gives meaning to.
  void add_line(std::string_view line, std::size_t number, unsigned marks = 0);
  /// Line `number`, whose text could not be taken: its quote (the line's own, or the entry it
  /// is part of) is there all the same, and carries `marks`, which must not be 0.
  void add_untaken_line(std::size_t number, unsigned marks);
  /// The quotes found so far, counting each line as one until a "%" line is seen.
  std::size_t count() const { return quotes_.size() + (started(entry_) ? 1 : 0); }
  /// Of those, the ones whose last line has come: quote(0) to quote(finished() - 1).
  std::size_t finished() const { return quotes_.size(); }
  /// True once a "%" line has shown entries: the lines before it became the first.
  bool fortune() const { return fortune_; }
  /// Ends the text; call once, after the last line. Then quote(0) to quote(count() - 1) are
  /// every quote, in order, each valid while the collector is (and until then the finished
  /// ones, until the next line).
  void finish();
  QuoteLine quote(std::size_t i) const;

 private:
  struct Entry {
    std::size_t start = 0;  // of its text in kept_
    std::size_t size = 0;   // of its text
    std::size_t line = 0;
    std::size_t length = 0;
    unsigned marks = 0;
  };
  static bool started(const Entry& e) { return e.length > 0 || e.marks != 0; }
  // The entry being gathered is always the last text in kept_.
  void append(std::string_view part);
  void end_entry();

  std::size_t keep_;
  bool fortune_ = false;
  std::string kept_;           // the kept text of every quote, one after another
  std::vector<Entry> quotes_;  // the finished ones; before the first "%", one per line
  Entry entry_;
};

/// A quote of a whole text, and the line it starts on.
struct ParsedQuote {
  std::string text;
  std::size_t line;
};

/// The quotes in `text`, as QuoteCollector finds them; CR LF line ends are accepted.
std::vector<ParsedQuote> parse_quotes(std::string_view text);

enum class TextFormat {
  lines,    ///< one quote per line
  fortune,  ///< each quote followed by a line holding "%"
};

/// Why `quote` would not come back as it is from a text file that holds it, or nullopt when it
/// would: it is empty, starts or ends with white space, holds a line break or is "%".
std::optional<std::string> not_kept_as_text(std::string_view quote);

/// `quotes`, each of which passes not_kept_as_text(), as a text that parse_quotes() reads back
/// as the same quotes.
std::string write_quotes(const std::vector<std::string_view>& quotes, TextFormat format);

}  // namespace bbsquote::tool
