// Any bytes as text in the locale's character set (LC_ALL picks it: one test runs in UTF-8, one
// in ISO-8859-1): what code page 437 has goes there and comes back unchanged (a TAB as a blank);
// malformed text, then the first control character, then the first character code page 437 lacks
// (or shows only for a control byte) is refused, the last two at their column; and code page 437 bytes shown to the user are each
// the character, \xNN for a control byte, or iconv's stand-in where the locale has no such
// character.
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
#include "fuzz_check.h"

namespace {

using bbsquote::fuzzing::require;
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
  iconv_t decoder;                         ///< from the locale's character set to UTF-32LE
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

// The code points of `text`, by iconv's decoder `cd` for the locale's character set; none if
// it is not well formed.
std::optional<std::u32string> decode(iconv_t cd, std::string_view text) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string copy(text);
  std::vector<char> out(copy.size() * 4 + 4);
  char* from = copy.data();
  char* into = out.data();
  std::size_t from_left = copy.size(), to_left = out.size();
  if (iconv(cd, &from, &from_left, &into, &to_left) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  std::u32string codes;
  for (char* at = out.data(); at < into; at += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    codes += static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
  }
  return codes;
}

// C0 but TAB, DEL, and C1: the characters text on its way in may not hold.
bool refused_control(char32_t code) {
  return (code < 0x20 && code != U'\t') || (code >= 0x7F && code <= 0x9F);
}

// Each code page 437 byte converted on its own, straight through iconv.
Oracle make_oracle(const std::string& charset) {
  Oracle oracle;
  oracle.decoder = iconv_open("UTF-32LE", charset.c_str());
  if (oracle.decoder == reinterpret_cast<iconv_t>(-1)) std::abort();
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

// Locale text to code page 437 and back.
void check_to_cp437(std::string_view text) {
  // Each TAB goes in as a blank, and comes back as one.
  std::string expected, blanked;
  std::size_t characters = 0, at = 0;
  while (at < text.size()) {
    int found = -1;
    for (const int b : oracle->by_lead[static_cast<unsigned char>(text[at])]) {
      if (text.substr(at).starts_with(*oracle->glyphs[static_cast<std::size_t>(b)])) found = b;
    }
    if (found < 0) break;
    const std::string& glyph = *oracle->glyphs[static_cast<std::size_t>(found)];
    expected += found == '\t' ? ' ' : static_cast<char>(found);
    blanked += found == '\t' ? std::string(" ") : glyph;
    at += glyph.size();
    ++characters;
  }
  std::optional<std::string> converted;
  std::string refusal;
  try {
    converted = codec->to_cp437_or_throw(text, "text");
  } catch (const bbsquote::Failure& failure) {
    refusal = failure.what();
  }
  // Malformed text is refused first, then the first control character by its column, then the
  // first character code page 437 lacks by its column.
  const auto codes = decode(oracle->decoder, text);
  if (!codes) {
    require(!converted && refusal.starts_with("text: not valid "));
    return;
  }
  for (std::size_t i = 0; i < codes->size(); ++i) {
    if (refused_control((*codes)[i])) {
      require(!converted &&
              refusal.starts_with("text, column " + std::to_string(i + 1) + ": control "));
      return;
    }
  }
  if (at < text.size()) {
    require(!converted &&
            refusal.starts_with("text, column " + std::to_string(characters + 1) + ": ") &&
            (refusal.ends_with(") has no form in code page 437") ||
             refusal.ends_with(", which a bulletin cannot hold")));
    return;
  }
  require(converted == expected);
  require(codec->from_cp437_lossy(*converted) == blanked);
}

// Code page 437 bytes shown in the locale's character set.
void check_from_cp437(std::string_view bytes) {
  const std::string shown = codec->from_cp437_lossy(bytes);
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
    } else {
      // iconv transliterates each character on its own, so a run of them gives the same.
      const auto& stand_in = oracle->stand_ins[b];
      require(rest.starts_with(stand_in));
      rest.remove_prefix(stand_in.size());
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
