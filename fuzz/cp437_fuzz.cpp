// Any bytes as text in the locale's character set (LC_ALL picks it: one test runs in UTF-8, one
// in ISO-8859-1): what code page 437 has goes there and comes back unchanged, the first character
// it lacks is refused at its column (in well-formed text with no control character), and code
// page 437 bytes shown to the user are each the character, \xNN for a control byte, or a
// stand-in (iconv's transliteration, or ?) where the locale has no such character.
#include <iconv.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"
#include "failure.h"

namespace {

using bbsquote::tool::Cp437Codec;

bool control(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}

std::string hex_escape(unsigned char b) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", b);
  return escape;
}

struct Oracle {
  std::array<std::optional<std::string>, 256> glyphs;  ///< each byte in the locale's set, if any
  std::array<std::vector<int>, 256> by_lead;           ///< the bytes whose character starts so
  std::array<std::string, 256> stand_ins;  ///< iconv's transliteration, for bytes with no glyph
  std::string charset;
};

// Each code page 437 byte on its own through iconv to `to`; empty where it has no form there.
std::optional<std::string> convert_byte(const std::string& to, int b) {
  const iconv_t cd = iconv_open(to.c_str(), "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  char in = static_cast<char>(b), out[16];
  char* from = &in;
  char* into = out;
  std::size_t from_left = 1, to_left = sizeof out;
  const bool converted =
      iconv(cd, &from, &from_left, &into, &to_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!converted) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(into - out));
}

// Whether `text` is well formed in `charset`, by iconv's own decoder.
bool well_formed(const std::string& charset, std::string_view text) {
  const iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  std::string copy(text);
  std::vector<char> out(copy.size() * 4 + 4);
  char* from = copy.data();
  char* into = out.data();
  std::size_t from_left = copy.size(), to_left = out.size();
  const bool ok = iconv(cd, &from, &from_left, &into, &to_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok;
}

// Each code page 437 byte converted on its own, straight through iconv.
Oracle make_oracle(const std::string& charset) {
  Oracle oracle;
  oracle.charset = charset;
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const auto glyph = convert_byte(charset, b);
    if (!glyph) {
      oracle.stand_ins[static_cast<std::size_t>(b)] =
          convert_byte(charset + "//TRANSLIT", b).value_or("?");
      continue;
    }
    if (!seen.insert(*glyph).second) std::abort();  // two bytes for one character: no way back
    oracle.glyphs[static_cast<std::size_t>(b)] = *glyph;
    if (!glyph->empty()) oracle.by_lead[static_cast<unsigned char>((*glyph)[0])].push_back(b);
  }
  return oracle;
}

const Oracle* oracle = nullptr;
const Cp437Codec* codec = nullptr;

void require(bool holds) {
  if (!holds) std::abort();
}

// Locale text to code page 437 and back.
void check_to_cp437(std::string_view text) {
  std::string expected;
  bool controls = false;
  std::size_t characters = 0, at = 0;
  while (at < text.size()) {
    int found = -1;
    for (const int b : oracle->by_lead[static_cast<unsigned char>(text[at])]) {
      if (text.substr(at).starts_with(*oracle->glyphs[static_cast<std::size_t>(b)])) found = b;
    }
    if (found < 0) break;
    controls |= control(static_cast<unsigned char>(found));
    expected += static_cast<char>(found);
    at += oracle->glyphs[static_cast<std::size_t>(found)]->size();
    ++characters;
  }
  // A control character anywhere is refused before any character code page 437 lacks.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    controls |=
        control(b) || (b == 0xC2 && i + 1 < text.size() &&
                       (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80);  // C1 in UTF-8
  }
  std::optional<std::string> converted;
  std::string refusal;
  try {
    converted = codec->to_cp437(text, "text");
  } catch (const bbsquote::Failure& failure) {
    refusal = failure.what();
  }
  if (at < text.size()) {  // a character code page 437 lacks, or no character at all
    require(!converted);
    if (!controls && well_formed(oracle->charset, text)) {
      require(refusal.starts_with("text, column " + std::to_string(characters + 1) + ": "));
    }
  } else if (!controls) {
    require(converted == expected);
    require(codec->from_cp437(*converted) == text);
  } else {
    require(!converted || converted == expected);  // a control byte may be refused
  }
}

// Code page 437 bytes shown in the locale's character set.
void check_from_cp437(std::string_view bytes) {
  const std::string shown = codec->from_cp437(bytes);
  std::string_view rest = shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const auto& glyph = oracle->glyphs[b];
    if (control(b)) {
      require(rest.starts_with(hex_escape(b)));
      rest.remove_prefix(4);
    } else if (glyph) {
      require(rest.starts_with(*glyph));
      rest.remove_prefix(glyph->size());
    } else if (const auto& stand_in = oracle->stand_ins[b];
               !stand_in.empty() && rest.starts_with(stand_in)) {
      rest.remove_prefix(stand_in.size());
    } else if (rest.starts_with("?")) {
      rest.remove_prefix(1);
    } else {
      require(rest.starts_with(hex_escape(b)));
      rest.remove_prefix(4);
    }
  }
  require(rest.empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    std::fprintf(stderr, "the locale that LC_ALL or LANG names is not installed\n");
    std::abort();
  }
  codec = new Cp437Codec(false);
  oracle = new Oracle(make_oracle(codec->locale_charset()));
  std::fprintf(stderr, "locale character set: %s\n", codec->locale_charset().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_to_cp437(bytes);
  check_from_cp437(bytes);
  return 0;
}
