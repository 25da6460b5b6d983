#include "caller_view.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "byte_strings.h"

namespace bbsquote::tool {

std::vector<CodeSet> all_code_sets() {
  std::vector<CodeSet> sets;
  for (const char type : {'A', 'B', 'E'}) sets.push_back(select_codes(type));  // C, D repeat A, B
  return sets;
}

std::vector<BulletinPiece> split_bbs_codes(std::string_view bulletin,
                                           const std::vector<CodeSet>& families) {
  std::vector<BulletinPiece> pieces;
  std::string text;
  std::size_t i = 0;
  while (i < bulletin.size()) {
    const std::string_view rest = bulletin.substr(i);
    std::optional<BulletinPiece> code;
    for (const auto& family : families) {
      if (!family.clear.empty() && rest.starts_with(family.clear)) {
        code = BulletinPiece{BulletinPiece::Kind::clear, std::string(family.clear)};
      } else if (!family.pause.empty() && rest.starts_with(family.pause)) {
        code = BulletinPiece{BulletinPiece::Kind::pause, std::string(family.pause)};
      }
      if (code) break;
    }
    if (!code) {
      text += bulletin[i++];
      continue;
    }
    if (!text.empty()) pieces.push_back({BulletinPiece::Kind::text, std::exchange(text, {})});
    i += code->bytes.size();
    pieces.push_back(std::move(*code));
  }
  if (!text.empty()) pieces.push_back({BulletinPiece::Kind::text, std::move(text)});
  return pieces;
}

std::string without_codes(const std::vector<BulletinPiece>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (piece.kind == BulletinPiece::Kind::text) out += piece.bytes;
  }
  return out;
}

namespace {

// Colour, cursor movement and position, erase, save and restore: what ANSI art draws with.
bool drawing_sequence(std::string_view params, char final) {
  if (std::string_view("mHfABCDJKsu").find(final) != std::string_view::npos) {
    return params.find_first_not_of("0123456789;") == std::string_view::npos;
  }
  return (final == 'h' || final == 'l') && params == "?7";  // line wrap on or off
}

}  // namespace

std::string for_terminal(std::string_view text, const Cp437Codec& codec) {
  std::string out, glyphs;
  auto flush = [&] {
    out += codec.from_cp437_lossy(glyphs);
    glyphs.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!is_control_byte(text[i])) {
      glyphs += text[i];
      continue;
    }
    flush();
    if (b == '\r' || b == '\n') {
      out += text[i];
    } else if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
             static_cast<unsigned char>(text[end]) < 0x40) {
        ++end;
      }
      if (end >= text.size()) break;  // cut off: nothing to draw
      const char final = text[end];
      const std::string_view params = text.substr(i + 2, end - i - 2);
      if (drawing_sequence(params, final)) out += text.substr(i, end - i + 1);
      i = end;
    }
    // Any other control byte, and ESC starting anything but CSI, is dropped.
  }
  flush();
  return out;
}

}  // namespace bbsquote::tool
