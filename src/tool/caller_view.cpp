#include "caller_view.h"

#include <algorithm>
#include <array>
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
  // A code can start only at one of its first bytes: the text between them is taken whole.
  std::array<bool, 256> starts_code{};
  for (const auto& family : families) {
    for (const std::string_view code : {family.clear, family.pause}) {
      if (!code.empty()) starts_code[static_cast<unsigned char>(code.front())] = true;
    }
  }
  auto code_at = [&](std::string_view rest) -> std::optional<BulletinPiece> {
    for (const auto& family : families) {
      if (!family.clear.empty() && rest.starts_with(family.clear)) {
        return BulletinPiece{BulletinPiece::Kind::clear, std::string(family.clear)};
      }
      if (!family.pause.empty() && rest.starts_with(family.pause)) {
        return BulletinPiece{BulletinPiece::Kind::pause, std::string(family.pause)};
      }
    }
    return std::nullopt;
  };
  std::vector<BulletinPiece> pieces;
  std::size_t text_start = 0;
  for (std::size_t i = 0; i < bulletin.size();) {
    if (!starts_code[static_cast<unsigned char>(bulletin[i])]) {
      ++i;
      continue;
    }
    auto code = code_at(bulletin.substr(i));
    if (!code) {
      ++i;
      continue;
    }
    if (i > text_start) {
      pieces.push_back(
          {BulletinPiece::Kind::text, std::string(bulletin.substr(text_start, i - text_start))});
    }
    i += code->bytes.size();
    text_start = i;
    pieces.push_back(std::move(*code));
  }
  if (text_start < bulletin.size()) {
    pieces.push_back({BulletinPiece::Kind::text, std::string(bulletin.substr(text_start))});
  }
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
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A run of glyphs goes to the codec in one piece.
    std::size_t glyphs_end = i;
    while (glyphs_end < text.size() && !is_control_byte(text[glyphs_end])) ++glyphs_end;
    if (glyphs_end > i) {
      std::string glyphs = codec.from_cp437_lossy(text.substr(i, glyphs_end - i));
      if (out.empty()) {
        out = std::move(glyphs);  // a file of glyphs alone is not copied again
      } else {
        out += glyphs;
      }
      i = glyphs_end;
      if (i == text.size()) break;
    }
    const auto b = static_cast<unsigned char>(text[i]);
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
  return out;
}

std::size_t within_rows(std::string_view text, std::size_t rows) {
  // Numbers are held below a bound no screen reaches, however many digits a sequence has.
  constexpr std::size_t kFar = std::size_t{1} << 30;
  std::size_t row = 0, column = 0, saved_row = 0, saved_column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t at = i;
    std::size_t next = row;
    if (b == '\n') {
      next = row + 1;
    } else if (b == '\r') {
      column = 0;
    } else if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::vector<std::size_t> numbers(1, 0);
      std::size_t end = i + 2;
      for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c >= '0' && c <= '9') {
          numbers.back() = std::min(numbers.back() * 10 + static_cast<std::size_t>(c - '0'), kFar);
        } else if (c == ';') {
          numbers.push_back(0);
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x40) {
          break;
        }
      }
      if (end >= text.size()) return text.size();  // cut off: nothing more is drawn
      const std::size_t count = std::max<std::size_t>(numbers[0], 1);
      switch (text[end]) {
        case 'B':
          next = row + count;
          break;
        case 'A':
          next = row - std::min(row, count);
          break;
        case 'C':
          column = std::min(column + count, kFar);
          break;
        case 'D':
          column -= std::min(column, count);
          break;
        case 'H':
        case 'f':
          next = count - 1;
          column = std::min(std::max<std::size_t>(numbers.size() > 1 ? numbers[1] : 1, 1) - 1,
                            kScreenColumns - 1);
          break;
        case 's':
          saved_row = row;
          saved_column = column;
          break;
        case 'u':
          next = saved_row;
          column = saved_column;
          break;
        default:
          break;
      }
      i = end;
    } else if (++column >= kScreenColumns) {
      // A glyph in the last column (or past it) takes the cursor on to the next row at once.
      next = row + 1;
      column = 0;
    }
    if (next >= rows) return at;
    row = next;
  }
  return text.size();
}

}  // namespace bbsquote::tool
