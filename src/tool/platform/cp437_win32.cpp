/*
 * Converts text between code page 437 and UTF-8 with the Windows conversion calls, and breaks a
 * character into its compatibility decomposition. Bytes from CP437 go through UTF-16 in one piece,
 * while the way back walks the UTF-8 character by character so that it can report where it
 * stopped. Any other pair of encodings throws Failure. No state is kept between calls.
 */
#include <windows.h>

#include <iterator>
#include <string>

#include "cp437_platform.h"
#include "failure.h"
#include "utf8.h"

namespace bbsquote::tool::platform {
namespace {

constexpr UINT kOem437 = 437;

}  // namespace

// Arguments and files are read as UTF-8, and the console is switched to it.
std::string locale_charset() {
  return "UTF-8";
}

// Code page 437 to UTF-8 has a form for every byte, so nothing is ever substituted.
bool convert(const std::string& to, const std::string& from, std::string_view in, std::string* out,
             std::size_t* stopped, bool /*substitute*/) {
  out->clear();
  if (from == "CP437") {
    // Called without an output buffer, the function only returns the length needed; the second
    // call fills a buffer of that size. The UTF-16 then becomes UTF-8 by the same two steps.
    const int wide =
        MultiByteToWideChar(kOem437, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(kOem437, 0, in.data(), static_cast<int>(in.size()), text.data(), wide);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    out->resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out->data(), bytes, nullptr, nullptr);
    return true;
  }
  if (to != "CP437" || from != "UTF-8") {
    throw Failure("cannot convert from " + from + " to " + to +
                  " (this build knows UTF-8 and CP437)");
  }
  // One character at a time, so that the first one code page 437 lacks can be named.
  const std::size_t end = utf8::for_each_character(in, [&](utf8::Character c, std::size_t) {
    if (c.code < 0x80) {
      *out += static_cast<char>(c.code);
      return true;
    }
    // Returning false ends the walk here, and the offset of this character becomes `end`.
    if (c.code == utf8::kInvalid) return false;
    wchar_t wide[2];
    int units = 1;
    if (c.code < 0x10000) {
      wide[0] = static_cast<wchar_t>(c.code);
    } else {
      // A surrogate pair carries codes from 0x10000 up: U+1F600 leaves 0xF600, which gives 0xD800
      // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      wide[0] = static_cast<wchar_t>(0xD800 + ((c.code - 0x10000) >> 10));
      wide[1] = static_cast<wchar_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF));
      units = 2;
    }
    char narrow[4];
    BOOL defaulted = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a look-alike would pass for the character; `defaulted` catches
    // the system's default character.
    const int n = WideCharToMultiByte(kOem437, WC_NO_BEST_FIT_CHARS, wide, units, narrow,
                                      sizeof narrow, nullptr, &defaulted);
    if (n != 1 || defaulted) return false;
    *out += narrow[0];
    return true;
  });
  // `stopped` is written only on failure, and `out` then holds what was converted before it.
  if (end < in.size()) {
    *stopped = end;
    return false;
  }
  return true;
}

std::u32string decompose(char32_t code) {
  std::wstring wide;
  if (code < 0x10000) {
    wide += static_cast<wchar_t>(code);
  } else {
    wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
  wchar_t out[64];
  const int n = NormalizeString(NormalizationKD, wide.data(), static_cast<int>(wide.size()), out,
                                static_cast<int>(std::size(out)));
  // A failed call, as when 64 units are too few, gives the character back undecomposed.
  if (n <= 0) return std::u32string(1, code);
  std::u32string decomposed;
  for (int i = 0; i < n; ++i) {
    const auto unit = static_cast<char32_t>(out[i]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < n) {
      // Joins a pair into one code and steps over its second half: 0xD83D, 0xDE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600.
      decomposed += 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(out[++i]) - 0xDC00);
    } else {
      decomposed += unit;
    }
  }
  return decomposed;
}

}  // namespace bbsquote::tool::platform
