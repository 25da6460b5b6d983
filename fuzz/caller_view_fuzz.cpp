// Any bytes as a bulletin to preview: cutting at the BBS codes loses and invents nothing, and the
// terminal form holds only drawing sequences, CR, LF and glyphs, never a byte the filter drops.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "caller_view.h"
#include "failure.h"
#include "fuzz_check.h"

namespace {

using namespace bbsquote;
using namespace bbsquote::tool;
using fuzzing::require;

// The length of the drawing sequence at the start of `s` (colour, cursor, erase, save and
// restore, line wrap on or off), or 0 when none starts there.
std::size_t drawing_sequence_length(std::string_view s) {
  if (!s.starts_with("\x1B[")) return 0;
  if (s.substr(2, 3) == "?7h" || s.substr(2, 3) == "?7l") return 5;
  std::size_t end = 2;
  while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == ';')) {
    ++end;
  }
  if (end == s.size() || std::string_view("mHfABCDJKsu").find(s[end]) == std::string_view::npos) {
    return 0;
  }
  return end + 1;
}

// `shown` with its drawing sequences and line ends taken out; aborts at any other control.
std::string glyphs_of(std::string_view shown) {
  std::string glyphs;
  for (std::size_t i = 0; i < shown.size();) {
    const auto b = static_cast<unsigned char>(shown[i]);
    if (b == 0x1B) {
      const std::size_t n = drawing_sequence_length(shown.substr(i));
      require(n > 0);
      i += n;
      continue;
    }
    require(b >= 0x20 || b == '\r' || b == '\n');
    require(b != 0x7F);
    if (b >= 0x20) glyphs += shown[i];
    ++i;
  }
  return glyphs;
}

// True when `part` is `whole` with some bytes left out.
bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

// Well-formed UTF-8 with no C1 control (U+0080 to U+009F).
bool plain_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (lead == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;
    i += n;
  }
  return true;
}

void check_pieces(std::string_view bulletin, const std::vector<BulletinPiece>& pieces,
                  const std::vector<CodeSet>& families) {
  std::vector<std::string_view> codes;
  for (const auto& f : families) {
    for (const auto code : {f.clear, f.pause}) {
      if (!code.empty()) codes.push_back(code);
    }
  }
  std::size_t at = 0;
  bool after_text = false;
  for (const auto& piece : pieces) {
    require(!piece.bytes.empty());
    require(bulletin.substr(at, piece.bytes.size()) == piece.bytes);
    if (piece.kind == BulletinPiece::Kind::text) {
      require(!after_text);  // a text run is cut only at a code
      for (const auto code : codes) require(bulletin.find(code, at) >= at + piece.bytes.size());
    } else {
      bool known = false;
      for (const auto& f : families) {
        known |= piece.bytes == (piece.kind == BulletinPiece::Kind::clear ? f.clear : f.pause);
      }
      require(known);
    }
    after_text = piece.kind == BulletinPiece::Kind::text;
    at += piece.bytes.size();
  }
  require(at == bulletin.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bulletin(reinterpret_cast<const char*>(data), size);
  const auto families = all_code_sets();
  const auto pieces = split_bbs_codes(bulletin, families);
  check_pieces(bulletin, pieces, families);
  // Nothing set the locale, so in the "C" locale the codec converts to UTF-8.
  const Cp437Codec raw(true), utf8(false);
  const std::string kept = for_terminal(bulletin, raw);
  require(is_subsequence(kept, bulletin));
  require(for_terminal(kept, raw) == kept);  // what passed the filter passes it again
  const std::string shown = for_terminal(bulletin, utf8);
  require(plain_utf8(shown));
  try {
    // The same glyphs, converted: none lost, none added.
    require(utf8.to_cp437_or_throw(glyphs_of(shown), "shown") == glyphs_of(kept));
  } catch (const Failure&) {
    std::abort();
  }
  return 0;
}
