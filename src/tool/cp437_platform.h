// What each platform supplies to Cp437Codec: its converter and the locale's character set.
#pragma once

#include <string>
#include <string_view>

namespace bbsquote::tool::platform {

/// The character set that text from the user comes in and goes out in.
std::string locale_charset();

/// Converts `in` from `from` to `to` (one of them "CP437"). On a byte or character that cannot
/// be converted returns false and sets *stopped to its offset in `in`.
bool convert(const std::string& to, const std::string& from, std::string_view in, std::string* out,
             std::size_t* stopped);

}  // namespace bbsquote::tool::platform
