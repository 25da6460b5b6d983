// Quotes on their way into a board, from the command line or from text files read a chunk at a
// time, with every problem found in them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cp437.h"
#include "read_chunk.h"

namespace bbsquote::tool {

/// The longest line an import reads; a longer one is no line of quotes (a binary file, a file
/// without line ends), and the rest of its file is not read.
inline constexpr std::size_t kLongestLine = 4096;

/// The most bytes an import reads from one source, a file or a stream: far more than any
/// collection a pool can take (Debian's fortunes are 3 MB), so that an endless stream ends.
inline constexpr std::size_t kLongestSource = std::size_t{64} << 20;

/// What the sources gave: the quotes, and every problem found on the way, each a sentence that
/// starts with where it stands ("argument 2", "quotes.txt:14").
struct Gathered {
  std::string records;                ///< each quote that fits a record, blank-filled, in order
  std::vector<std::string> too_long;  ///< each longer quote: where it stands, how long it is
  std::vector<std::string> problems;
  std::set<BoardText::Problem> kinds;  ///< the kinds of text problems among them
  /// With ImportOptions::skip_bad, the text problems that left a quote out, each where it
  /// stands, instead of among `problems`; and how many quotes each kind left out (a quote with
  /// several counts once, by the first of: not text, a control, no form).
  std::vector<std::string> bad;
  std::map<BoardText::Problem, std::size_t> left_out;
  /// Of the files' quotes, those that fit a record and have no text problem: what
  /// ImportOptions::skip_bad would store.
  std::size_t storable = 0;
  std::size_t overstrikes = 0;       ///< backspace overstrikes resolved
  std::size_t changed = 0;           ///< quotes gathered with a character spelt otherwise
  std::vector<std::string> changes;  ///< with ImportOptions::list_changes: each, where it stands
  /// With a raw codec, where each line or argument stands whose bytes look like UTF-8.
  std::vector<std::string> looks_utf8;
  /// What the lines that are not valid UTF-8 say of the code they are in.
  EightBitLetters not_utf8;
  /// Read as code page 437, each file whose bytes read as letters in another code, and which.
  std::vector<std::pair<std::string, EightBitCode>> other_code;
};

/// What an import may do with text that cannot be stored as it is.
struct ImportOptions {
  bool skip_bad = false;       ///< leave out a quote with a text problem, not refuse the lot
  bool transliterate = false;  ///< spell a character code page 437 lacks more plainly
  bool list_changes = false;   ///< keep where each transliteration was made
  /// Repeats will be left out: each quote counts once against what a pool holds.
  bool unique = false;
};

/// With ImportOptions::unique, the most quotes read, repeats and all, from one source.
inline constexpr std::size_t kRepeatsRead = 4 * 32768;

/// Adds the quotes in the text or fortune file `name`, read through `read` and in `encoding`
/// (empty for the locale's), to `into`. A UTF-8 byte-order mark at its start is dropped, and
/// backspace overstrike resolved. Memory stays within what a pool can hold: the reading stops
/// at a line longer than kLongestLine, past kLongestSource bytes, or once there are more quotes
/// than a pool holds (those left out counted, and with ImportOptions::unique each repeat once,
/// up to kRepeatsRead quotes in all), each a problem.
void gather_from_text(const ReadChunk& read, const std::string& name, const Cp437Codec& codec,
                      const std::string& encoding, Gathered& into,
                      const ImportOptions& options = {});

/// Adds `text` as one quote in the locale's encoding, named `where` in problems; an empty or
/// blank one is a problem.
void gather_quote(const std::string& text, const std::string& where, const Cp437Codec& codec,
                  Gathered& into);

/// Adds each argument by gather_quote(), named "argument N".
void gather_from_arguments(const std::vector<std::string>& texts, const Cp437Codec& codec,
                           Gathered& into);

/// The name an import source goes by in messages: "stdin" for "-".
inline std::string source_name(const std::string& source) {
  return source == "-" ? "stdin" : source;
}

}  // namespace bbsquote::tool
