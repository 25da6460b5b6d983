// What each platform supplies to Cp437Codec: its converter, the locale's character set and
// Unicode's decomposition.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bbsquote::tool::platform {

/// The character set that text from the user comes in and goes out in.
std::string locale_charset();

/// Converts `in` from `from` to `to`. On a byte or character that cannot be converted returns
/// false and sets *stopped to its offset in `in`; with `substitute` (for a one-byte `from`) writes
/// "?" for that byte and goes on. The work is linear in the length of `in`.
bool convert(const std::string& to, const std::string& from, std::string_view in, std::string* out,
             std::size_t* stopped, bool substitute);

/// The compatibility decomposition (NFKD) of `code`: `code` itself when it has none.
std::u32string decompose(char32_t code);

}  // namespace bbsquote::tool::platform
