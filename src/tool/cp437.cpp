#include "cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "byte_strings.h"
#include "cp437_platform.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

const std::string kCodePage = "CP437";
const std::string kUtf8 = "UTF-8";

using platform::utf8_length;

std::string code_point_label(std::uint32_t code) {
  char label[16];
  std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(code));
  return label;
}

// The code point of the well-formed UTF-8 sequence at `offset`.
std::uint32_t code_point_at(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  const std::size_t length = utf8_length(lead);
  std::uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    code = code << 6 | (static_cast<unsigned char>(text[offset + i]) & 0x3Fu);
  }
  return code;
}

bool is_c1(std::string_view text, std::size_t offset) {
  return static_cast<unsigned char>(text[offset]) == 0xC2 && offset + 1 < text.size() &&
         static_cast<unsigned char>(text[offset + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[offset + 1]) <= 0x9F;
}

std::string column_prefix(std::size_t column) {
  return ", column " + std::to_string(column) + ": ";
}

// A TAB becomes one blank; the first other control character is named by its column.
std::optional<std::string> blank_tabs_refuse_controls(std::string& text, bool utf8) {
  std::size_t column = 1;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++column) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {  // most of any text: one byte, one column
      ++i;
      continue;
    }
    if (b == '\t') {
      text[i] = ' ';
    } else if (is_control_byte(static_cast<char>(b))) {
      return column_prefix(column) + "control byte " + hex_escape(b);
    } else if (utf8 && is_c1(text, i)) {
      return column_prefix(column) + "control character " +
             code_point_label(code_point_at(text, i));
    }
    i += utf8 ? utf8_length(b) : 1;
  }
  return std::nullopt;
}

// Well-formed UTF-8 without controls, each character in `reverse` (a TAB counts, as a blank):
// nearly every line a board's operator writes. Converts it into `out`, which it cannot outgrow,
// in one pass and returns true; anything else returns false for the careful path to name.
template <std::size_t N>
bool plain_to_cp437(std::string_view text, const std::array<unsigned char, N>& reverse,
                    std::string& out) {
  out.resize(text.size());
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = from + text.size();
  while (from < end) {
    const unsigned char b = *from;
    if (b >= 0x20 && b < 0x7F) {
      *to++ = static_cast<char>(b);
      ++from;
      continue;
    }
    if (b == '\t') {
      *to++ = ' ';
      ++from;
      continue;
    }
    std::uint32_t code;
    if (b >= 0xC2 && b <= 0xDF && end - from >= 2 && (from[1] & 0xC0) == 0x80) {
      code = (b & 0x1Fu) << 6 | (from[1] & 0x3Fu);
      from += 2;
    } else if (b >= 0xE0 && b <= 0xEF && end - from >= 3 && (from[1] & 0xC0) == 0x80 &&
               (from[2] & 0xC0) == 0x80) {
      code = (b & 0x0Fu) << 12 | (from[1] & 0x3Fu) << 6 | (from[2] & 0x3Fu);
      from += 3;
      if (code < 0x800) return false;  // overlong; surrogates lie beyond the table
    } else {
      return false;
    }
    if (code < 0xA0 || code >= N || reverse[code] == 0) return false;  // C1, or no glyph here
    *to++ = static_cast<char>(reverse[code]);
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

std::size_t column_of(std::string_view text, std::size_t offset) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; i += utf8_length(static_cast<unsigned char>(text[i]))) {
    ++column;
  }
  return column;
}

}  // namespace

std::string hex_escape(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  return escape;
}

bool is_utf8_name(std::string_view encoding) {
  return equal_ignoring_ascii_case(encoding, "UTF-8") ||
         equal_ignoring_ascii_case(encoding, "UTF8");
}

std::optional<std::size_t> utf8_error(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(lead);
    if (length == 1) {
      if (lead >= 0x80) return i;
      ++i;
      continue;
    }
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
    }
    const std::uint32_t code = code_point_at(text, i);
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += length;
  }
  return std::nullopt;
}

Cp437Codec::Cp437Codec(bool raw) : raw_(raw), charset_(platform::locale_charset()) {}

const Cp437Codec::Tables& Cp437Codec::tables() const {
  if (tables_) return *tables_;
  auto tables = std::make_shared<Tables>();
  std::size_t stopped = 0;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string_view one(&byte, 1);
    std::string& exact = tables->exact[static_cast<std::size_t>(b)];
    if (!platform::convert(charset_, kCodePage, one, &exact, &stopped, false)) exact.clear();
    tables->lacking[static_cast<std::size_t>(b)] = exact.empty();
    tables->lacks_any = tables->lacks_any || exact.empty();
    platform::convert(charset_, kCodePage, one, &tables->shown[static_cast<std::size_t>(b)],
                      &stopped, true);
    std::string utf8;
    if (b >= 0x80 && platform::convert(kUtf8, kCodePage, one, &utf8, &stopped, false) &&
        !utf8_error(utf8) && !utf8.empty()) {
      const std::uint32_t code = code_point_at(utf8, 0);
      if (code < Tables::kReversed) tables->from_unicode[code] = static_cast<unsigned char>(b);
    }
  }
  auto cell = [](std::string_view form) {
    Tables::Cell made;
    made.length = form.size();
    std::copy_n(form.data(), std::min(form.size(), Tables::Cell::kSize), made.bytes.data());
    return made;
  };
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string& shown = tables->shown[byte];
    tables->cells[byte] = b >= 0x20 && b < 0x7F ? cell(std::string(1, static_cast<char>(b)))
                          : is_control_byte(static_cast<char>(b)) ? cell(hex_escape(byte))
                                                                  : cell(shown);
  }
  tables->kept_line_end = cell(tables->shown['\n']);
  tables_ = std::move(tables);
  return *tables_;
}

BoardText Cp437Codec::to_board(std::string_view text, const std::string& encoding) const {
  BoardText out;
  to_board(text, encoding, out);
  return out;
}

void Cp437Codec::to_board(std::string_view text, const std::string& encoding,
                          BoardText& out) const {
  out.problem = BoardText::Problem::none;
  out.message.clear();
  if (raw_) {
    out.cp437.assign(text);
    return;
  }
  const std::string& from = encoding.empty() ? charset_ : encoding;
  auto problem = [&](BoardText::Problem kind, std::string message) {
    out.cp437.clear();
    out.problem = kind;
    out.message = std::move(message);
  };
  if (equal_ignoring_ascii_case(from, kCodePage)) {
    out.cp437.assign(text);
    if (auto control = blank_tabs_refuse_controls(out.cp437, false)) {
      problem(BoardText::Problem::control, *control);
    }
    return;
  }
  std::string converted;
  std::string_view utf8_text = text;
  std::size_t stopped = 0;
  if (!is_utf8_name(from)) {
    if (!platform::convert(kUtf8, from, text, &converted, &stopped, false)) {
      return problem(BoardText::Problem::not_encoded,
                     ": not valid " + from + " at byte " + std::to_string(stopped + 1));
    }
    utf8_text = converted;
  }
  const auto& reverse = tables().from_unicode;
  if (plain_to_cp437(utf8_text, reverse, out.cp437)) return;
  // Something in it is wrong or unusual: find what, and say where.
  std::string utf8(utf8_text);
  if (const auto bad = utf8_error(utf8)) {
    return problem(BoardText::Problem::not_encoded,
                   ": not valid UTF-8 at byte " + std::to_string(*bad + 1));
  }
  if (auto control = blank_tabs_refuse_controls(utf8, true)) {
    return problem(BoardText::Problem::control, *control);
  }
  // A character the table lacks: iconv may still know a form for it, and says where it stops.
  if (!platform::convert(kCodePage, kUtf8, utf8, &out.cp437, &stopped, false)) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(utf8[stopped]));
    problem(BoardText::Problem::no_form, column_prefix(column_of(utf8, stopped)) +
                                             code_point_label(code_point_at(utf8, stopped)) + " (" +
                                             utf8.substr(stopped, length) +
                                             ") has no form in code page 437");
  }
}

std::string Cp437Codec::to_cp437(std::string_view text, std::string_view where) const {
  BoardText board = to_board(text);
  if (board.problem != BoardText::Problem::none) throw Failure(std::string(where) + board.message);
  return std::move(board.cp437);
}

std::string Cp437Codec::from_cp437(std::string_view bytes, bool keep_line_ends) const {
  if (raw_) return std::string(bytes);
  const Tables& t = tables();
  const auto cell_of = [&t, keep_line_ends](char c) -> const Tables::Cell& {
    return keep_line_ends && c == '\n' ? t.kept_line_end : t.cells[static_cast<unsigned char>(c)];
  };
  // Sized first, then filled a whole cell at a time: a store for each byte, however long its form.
  std::size_t length = 0;
  for (const char c : bytes) length += cell_of(c).length;
  std::string out(length + Tables::Cell::kSize, '\0');
  char* at = out.data();
  for (const char c : bytes) {
    const Tables::Cell& cell = cell_of(c);
    if (cell.length <= Tables::Cell::kSize) {
      std::copy_n(cell.bytes.data(), Tables::Cell::kSize, at);
    } else {
      std::copy_n(t.shown[static_cast<unsigned char>(c)].data(), cell.length, at);
    }
    at += cell.length;
  }
  out.resize(length);
  return out;
}

std::optional<std::size_t> Cp437Codec::to_locale(std::string_view bytes, std::string* out) const {
  if (raw_) {
    out->assign(bytes);
    return std::nullopt;
  }
  const auto& exact = tables().exact;
  out->clear();
  out->reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t ascii = i;
    while (ascii < bytes.size() && bytes[ascii] >= 0x20 && bytes[ascii] < 0x7F) ++ascii;
    out->append(bytes.data() + i, ascii - i);
    if (ascii == bytes.size()) break;
    i = ascii;
    const std::string& character = exact[static_cast<unsigned char>(bytes[i])];
    if (character.empty()) return i;
    *out += character;
    ++i;
  }
  return std::nullopt;
}

std::optional<std::size_t> Cp437Codec::lacking(std::string_view bytes) const {
  if (raw_) return std::nullopt;
  const Tables& t = tables();
  if (!t.lacks_any) return std::nullopt;  // a UTF-8 locale has every glyph
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (t.lacking[static_cast<unsigned char>(bytes[i])]) return i;
  }
  return std::nullopt;
}

std::string Cp437Codec::printable(std::string_view text) const {
  const bool utf8 = is_utf8_name(charset_);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (is_control_byte(static_cast<char>(b)) || (!utf8 && b >= 0x80 && b <= 0x9F)) {
      out += hex_escape(b);
    } else if (utf8 && is_c1(text, i)) {
      out += code_point_label(code_point_at(text, i));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace bbsquote::tool
