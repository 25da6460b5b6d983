/*
 * Spells a character more plainly from its decomposition and a small punctuation table.
 * plain_spelling() drops the combining marks, looks up each character left, and falls back to the
 * table entry of the original character.
 */
#include "translit.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace bbsquote::tool {
namespace {

// Punctuation that has no decomposition, spelt in ASCII.
constexpr std::pair<char32_t, std::u32string_view> kPunctuation[] = {
    {0x00A9, U"(C)"}, {0x00AE, U"(R)"}, {0x00B4, U"'"},  {0x02C6, U"^"},  {0x02DC, U"~"},
    {0x2010, U"-"},   {0x2011, U"-"},   {0x2012, U"-"},  {0x2013, U"-"},  {0x2014, U"-"},
    {0x2015, U"-"},   {0x2018, U"'"},   {0x2019, U"'"},  {0x201A, U"'"},  {0x201B, U"'"},
    {0x201C, U"\""},  {0x201D, U"\""},  {0x201E, U"\""}, {0x201F, U"\""}, {0x2022, U"*"},
    {0x2032, U"'"},   {0x2035, U"'"},   {0x2039, U"<"},  {0x203A, U">"},  {0x2044, U"/"},
    {0x20AC, U"EUR"}, {0x2212, U"-"},
};

std::u32string_view from_table(char32_t code) {
  // A binary search, so kPunctuation must stay sorted by code. A character it lacks gives an empty
  // view.
  const auto* found =
      std::lower_bound(std::begin(kPunctuation), std::end(kPunctuation), code,
                       [](const auto& entry, char32_t c) { return entry.first < c; });
  if (found == std::end(kPunctuation) || found->first != code) return {};
  return found->second;
}

}  // namespace

bool is_combining_mark(char32_t code) {
  constexpr std::pair<char32_t, char32_t> kMarks[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
      {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE20, 0xFE2F},
  };
  return std::any_of(std::begin(kMarks), std::end(kMarks), [code](const auto& range) {
    return code >= range.first && code <= range.second;
  });
}

std::u32string plain_spelling(char32_t code, std::u32string_view decomposed) {
  std::u32string spelled;
  bool only_blanks = true;
  bool marks = false;
  for (const char32_t c : decomposed) {
    if (is_combining_mark(c)) {
      marks = true;
      continue;
    }
    const std::u32string_view table = from_table(c);
    if (table.empty()) {
      spelled += c;
    } else {
      spelled += table;
    }
    // Judged by the decomposed character, not by its spelling from the table.
    only_blanks = only_blanks && c == U' ';
  }
  // U+00B4 decomposes to a blank and U+0301; the blank alone would lose the accent, so the table's
  // "'" is used. A no-break space decomposes to a blank without a mark and stays a blank.
  if (!(only_blanks && marks) && !spelled.empty()) return spelled;
  return std::u32string(from_table(code));
}

}  // namespace bbsquote::tool
