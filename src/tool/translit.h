// Plainer spellings of characters that code page 437 lacks, the same in every locale: a
// letter without its accent, typographic punctuation in ASCII.
#pragma once

#include <string>
#include <string_view>

namespace bbsquote::tool {

/// True for a combining mark, which decomposition leaves after the letter it accents.
bool is_combining_mark(char32_t code);

/// A plainer spelling of `code`, given `decomposed`, its compatibility decomposition (NFKD):
/// the decomposition without its combining marks, with each character that the punctuation
/// table knows ("“" to "\"", "—" to "-") spelt as the table says. When dropping the marks
/// leaves nothing but blanks (a spacing accent) or nothing at all, `code` itself goes to the
/// table. Empty when neither gives anything.
std::u32string plain_spelling(char32_t code, std::u32string_view decomposed);

}  // namespace bbsquote::tool
