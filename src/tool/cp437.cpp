#include "cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "byte_strings.h"
#include "cp437_platform.h"
#include "failure.h"
#include "overstrike.h"
#include "translit.h"
#include "utf8.h"

namespace bbsquote::tool {
namespace {

const std::string kCodePage = "CP437";
const std::string kUtf8 = "UTF-8";

std::string code_point_label(char32_t code) {
  char label[16];
  std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(code));
  return label;
}

bool is_c1(char32_t code) {
  return code >= 0x80 && code <= 0x9F;
}

// The invisible format characters that reorder or hide text on a terminal: the bidirectional
// marks, embeddings, overrides and isolates, the zero-width ones and the line separators.
bool is_format_control(char32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
         code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB);
}

// What code page 437 shows for each control byte 0x00-0x1F (none for 0x00, a blank).
constexpr char32_t kControlGlyphs[0x20] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDeleteGlyph = 0x2302;

// The control byte whose glyph `code` is, if any.
std::optional<unsigned char> control_glyph_byte(char32_t code) {
  if (code == kDeleteGlyph) return 0x7F;
  for (unsigned char b = 1; b < 0x20; ++b) {
    if (kControlGlyphs[b] == code) return b;
  }
  return std::nullopt;
}

// The fast path, for nearly every line a board's operator writes. It keeps these rules, and
// returns false, leaving the line to the careful path, wherever one of them would be broken:
// - the text is well-formed UTF-8 (utf8::decode), and every character in it is printable
//   ASCII, a TAB (which becomes one blank) or a character at or above U+00A0 that `reverse`
//   holds, so no control character, C0, DEL or C1, gets through;
// - each character becomes one byte, so `out` never outgrows the text and takes it in one pass;
// - what it gives is what the careful path would give for the same text.
template <std::size_t N>
bool plain_to_cp437(std::string_view text, const std::array<unsigned char, N>& reverse,
                    std::string& out) {
  out.resize(text.size());
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = from + text.size();
  while (from < end) {
    const unsigned char b = *from;
    if (b < 0x80) {
      const ByteFit fit = byte_fit(static_cast<char>(b));
      if (fit == ByteFit::refused) return false;
      *to++ = fit == ByteFit::blank ? ' ' : static_cast<char>(b);
      ++from;
      continue;
    }
    const utf8::Character c = utf8::decode(from, static_cast<std::size_t>(end - from));
    if (c.code < 0xA0 || c.code >= N || reverse[c.code] == 0) return false;  // also kInvalid
    *to++ = static_cast<char>(reverse[c.code]);
    from += c.length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

}  // namespace

bool is_utf8_name(std::string_view encoding) {
  return equal_ignoring_ascii_case(encoding, "UTF-8") ||
         equal_ignoring_ascii_case(encoding, "UTF8");
}

std::string encoding_refusal(const std::string& encoding) {
  if (encoding.empty() || is_utf8_name(encoding) ||
      equal_ignoring_ascii_case(encoding, kCodePage)) {
    return {};
  }
  try {
    std::string out;
    std::size_t stopped = 0;
    platform::convert(kUtf8, encoding, "", &out, &stopped, false);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return {};
}

bool looks_like_utf8(std::string_view bytes) {
  bool multi_byte = false;
  const std::size_t end = utf8::for_each_character(bytes, [&](utf8::Character c, std::size_t) {
    multi_byte = multi_byte || c.length > 1;
    return c.code != utf8::kInvalid;
  });
  return multi_byte && end == bytes.size();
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
        !utf8.empty()) {
      const utf8::Character c = utf8::decode(utf8, 0);
      if (c.code < Tables::kReversed && c.length == utf8.size()) {
        tables->from_unicode[c.code] = static_cast<unsigned char>(b);
      }
    }
  }
  auto cell = [](std::string_view form) {
    Tables::Cell made;
    made.length = form.size();
    std::copy_n(form.data(), std::min(form.size(), Tables::Cell::kSize), made.bytes.data());
    return made;
  };
  // Outside UTF-8, a terminal that reads bytes takes 0x80-0x9F for C1 controls (0x9B starts a
  // sequence, as ESC [ does), whatever glyph the locale gives them.
  const bool byte_terminal = !is_utf8_name(charset_);
  const auto c1_in = [](const std::string& form) {
    return std::any_of(form.begin(), form.end(),
                       [](char c) { return is_c1(static_cast<unsigned char>(c)); });
  };
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string& shown = tables->shown[byte];
    tables->cells[byte] = b >= 0x20 && b < 0x7F ? cell(std::string(1, static_cast<char>(b)))
                          : is_control_byte(static_cast<char>(b)) || (byte_terminal && c1_in(shown))
                              ? cell(hex_escape(byte))
                              : cell(shown);
  }
  tables->kept_line_end = cell(tables->shown['\n']);
  tables_ = std::move(tables);
  return *tables_;
}

Cp437Codec::OffTableCharacter& Cp437Codec::off_table(char32_t code) const {
  auto found = off_table_.find(code);
  if (found == off_table_.end()) {
    // The converter may still know a form for it, as one of several characters that share a
    // byte.
    OffTableCharacter known;
    std::string utf8, cp437;
    utf8::append(utf8, code);
    std::size_t stopped = 0;
    if (platform::convert(kCodePage, kUtf8, utf8, &cp437, &stopped, false)) known.form = cp437;
    found = off_table_.emplace(code, std::move(known)).first;
  }
  return found->second;
}

const std::string* Cp437Codec::form_of(char32_t code) const {
  const auto& reverse = tables().from_unicode;
  if (code < Tables::kReversed && reverse[code] != 0) {
    static const auto kBytes = [] {
      std::array<std::string, 256> bytes;
      for (std::size_t b = 0; b < bytes.size(); ++b) {
        bytes[b] = std::string(1, static_cast<char>(b));
      }
      return bytes;
    }();
    return &kBytes[reverse[code]];
  }
  const OffTableCharacter& known = off_table(code);
  return known.form ? &*known.form : nullptr;
}

const std::string* Cp437Codec::spelling_of(char32_t code, OffTableCharacter& known) const {
  if (!known.spelt) {
    std::optional<std::string> bytes;
    const std::u32string spelled = plain_spelling(code, platform::decompose(code));
    if (!spelled.empty()) {
      bytes.emplace();
      for (const char32_t c : spelled) {
        const std::string* form = c >= 0x20 && c < 0x7F ? nullptr : form_of(c);
        if (c >= 0x20 && c < 0x7F) {
          *bytes += static_cast<char>(c);
        } else if (form != nullptr) {
          *bytes += *form;
        } else {
          bytes.reset();
          break;
        }
      }
    }
    known.spelling = std::move(bytes);
    known.spelt = true;
  }
  return known.spelling ? &*known.spelling : nullptr;
}

BoardText Cp437Codec::to_cp437_strict(std::string_view text, const std::string& encoding,
                                      const Cp437Options& options) const {
  BoardText out;
  to_cp437_strict(text, encoding, out, options);
  return out;
}

void Cp437Codec::to_cp437_strict(std::string_view text, const std::string& encoding, BoardText& out,
                                 const Cp437Options& options) const {
  out.problem = BoardText::Problem::none;
  out.message.clear();
  out.overstrikes = 0;
  out.transliterated = 0;
  out.changes.clear();
  if (raw_) {
    out.cp437.assign(text);
    return;
  }
  const std::string& from = encoding.empty() ? charset_ : encoding;
  auto problem = [&](BoardText::Problem kind, std::string message) {
    out = {};
    out.problem = kind;
    out.message = std::move(message);
  };
  if (equal_ignoring_ascii_case(from, kCodePage)) {
    out.cp437.assign(text);
    if (options.overstrike) out.overstrikes = resolve_overstrike(out.cp437, false);
    if (auto control = blank_tabs_refuse_controls(out.cp437)) {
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
  if (plain_to_cp437(utf8_text, tables().from_unicode, out.cp437)) return;
  // Something in it is wrong or unusual: find what, and say where.
  std::string utf8(utf8_text);
  if (const auto bad = utf8::first_error(utf8)) {
    return problem(BoardText::Problem::not_encoded,
                   ": not valid UTF-8 at byte " + std::to_string(*bad + 1));
  }
  to_cp437_by_character(utf8, options, out);
}

void Cp437Codec::to_cp437_by_character(std::string& utf8, const Cp437Options& options,
                                       BoardText& out) const {
  const std::size_t overstrikes = options.overstrike ? resolve_overstrike(utf8, true) : 0;
  const auto refuse = [&out](BoardText::Problem kind, std::string message) {
    out = {};
    out.problem = kind;
    out.message = std::move(message);
  };
  out.cp437.clear();
  out.overstrikes = overstrikes;
  // One pass: a control character anywhere is the problem named; failing that, the first
  // character with no form.
  std::optional<std::string> lacked;
  std::size_t column = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const utf8::Character c = utf8::decode(utf8, at);
    ++column;
    if (c.code < 0x80) {
      const char b = static_cast<char>(c.code);
      switch (byte_fit(b)) {
        case ByteFit::kept:
          out.cp437 += b;
          break;
        case ByteFit::blank:
          out.cp437 += ' ';
          break;
        case ByteFit::refused:
          return refuse(BoardText::Problem::control,
                        control_byte_refusal(column, static_cast<unsigned char>(b)));
      }
    } else if (is_c1(c.code)) {
      return refuse(BoardText::Problem::control,
                    column_prefix(column) + "control character " + code_point_label(c.code));
    } else if (!lacked) {
      const auto& reverse = tables().from_unicode;
      if (c.code < Tables::kReversed && reverse[c.code] != 0) {
        out.cp437 += static_cast<char>(reverse[c.code]);
        at += c.length;
        continue;
      }
      OffTableCharacter& known = off_table(c.code);
      const auto shown = [&] {
        return code_point_label(c.code) + " (" + utf8.substr(at, c.length) + ")";
      };
      if (known.form) {
        out.cp437 += *known.form;
      } else if (const std::string* spelling =
                     options.transliterate ? spelling_of(c.code, known) : nullptr) {
        out.cp437 += *spelling;
        ++out.transliterated;
        if (options.list_changes) {
          out.changes.push_back(column_prefix(column) + shown() + " as " +
                                from_cp437_lossy(*spelling));
        }
      } else if (const auto control = control_glyph_byte(c.code)) {
        lacked = column_prefix(column) + shown() + " stands for control byte " +
                 hex_escape(*control) + ", which a bulletin cannot hold";
      } else {
        lacked = column_prefix(column) + shown() + " has no form in code page 437";
      }
    }
    at += c.length;
  }
  if (lacked) refuse(BoardText::Problem::no_form, std::move(*lacked));
}

std::string Cp437Codec::to_cp437_or_throw(std::string_view text, std::string_view where) const {
  BoardText board = to_cp437_strict(text);
  if (board.problem != BoardText::Problem::none) throw Failure(std::string(where) + board.message);
  return std::move(board.cp437);
}

std::string Cp437Codec::from_cp437_lossy(std::string_view bytes, bool keep_line_ends) const {
  if (raw_) return std::string(bytes);
  const Tables& t = tables();
  // Printable ASCII, most of any board's text, is copied a run at a time; each other byte
  // takes its cell. Reserved, not filled: the text is written once.
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  while (from < end) {
    const char* run = from;
    while (run < end && *run >= 0x20 && *run < 0x7F) ++run;
    out.append(from, static_cast<std::size_t>(run - from));
    if (run == end) break;
    const char c = *run;
    const Tables::Cell& cell =
        keep_line_ends && c == '\n' ? t.kept_line_end : t.cells[static_cast<unsigned char>(c)];
    if (cell.length <= Tables::Cell::kSize) {
      out.append(cell.bytes.data(), cell.length);
    } else {
      out += t.shown[static_cast<unsigned char>(c)];
    }
    from = run + 1;
  }
  return out;
}

std::optional<std::size_t> Cp437Codec::from_cp437_strict(std::string_view bytes,
                                                         std::string* out) const {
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
  std::string out;
  if (!is_utf8_name(charset_)) {
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (is_control_byte(c) || is_c1(b)) {
        out += hex_escape(b);
      } else {
        out += c;
      }
    }
    return out;
  }
  utf8::for_each_character(text, [&](utf8::Character c, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (c.code == utf8::kInvalid) {
      // A lone byte of 0x80-0x9F is a C1 control to a terminal that reads bytes, such as the
      // CSI 0x9B; any other stays as the user gave it.
      if (is_c1(b)) {
        out += hex_escape(b);
      } else {
        out += text[at];
      }
    } else if (is_control_byte(static_cast<char>(c.code)) && c.code < 0x80) {
      out += hex_escape(static_cast<unsigned char>(c.code));
    } else if (is_c1(c.code) || is_format_control(c.code)) {
      out += code_point_label(c.code);
    } else {
      out.append(text, at, c.length);
    }
    return true;
  });
  return out;
}

namespace {

bool is_ascii_letter(unsigned char b) {
  return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

// Code page 437's letters among 0x80-0xFF: the accented ones, and ƒ.
bool is_cp437_letter(unsigned char b) {
  return b >= 0x80 && b <= 0xA5 && (b < 0x9B || b == 0x9F);
}

// Latin-1's letters among 0x80-0xFF (ª, µ, º, and À-ÿ but × and ÷), with Windows-1252's
// (ƒ Š Œ Ž š œ ž Ÿ) where Latin-1 has controls.
bool is_latin1_letter(unsigned char b) {
  return b == 0xAA || b == 0xB5 || b == 0xBA || (b >= 0xC0 && b != 0xD7 && b != 0xF7) ||
         b == 0x83 || b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E ||
         b == 0x9F;
}

}  // namespace

void weigh_eight_bit(std::string_view line, EightBitLetters& into) {
  const auto byte = [line](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  // A point for each side of a letter of that reading that a letter stands on.
  const auto weigh = [&](std::size_t i, bool (*is_letter)(unsigned char)) -> std::size_t {
    if (!is_letter(byte(i))) return 0;
    const auto letter_at = [&](std::size_t at) {
      return is_ascii_letter(byte(at)) || is_letter(byte(at));
    };
    return static_cast<std::size_t>(i > 0 && letter_at(i - 1)) +
           static_cast<std::size_t>(i + 1 < line.size() && letter_at(i + 1));
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (byte(i) < 0x80) continue;
    into.cp437 += weigh(i, is_cp437_letter);
    into.latin1 += weigh(i, is_latin1_letter);
    // Latin-1 has only controls there, which Windows-1252 fills with letters and punctuation.
    if (byte(i) < 0xA0) into.windows = true;
  }
}

EightBitCode likelier_code(const EightBitLetters& letters) {
  if (letters.cp437 > 2 * letters.latin1) return EightBitCode::cp437;
  if (letters.latin1 > 2 * letters.cp437) {
    return letters.windows ? EightBitCode::windows_1252 : EightBitCode::latin1;
  }
  return EightBitCode::unsure;
}

}  // namespace bbsquote::tool
