// Backspace overstrike, as nroff and fortune files underline and embolden with it, resolved to
// the letters it shows.
#pragma once

#include <cstddef>
#include <string>

namespace bbsquote::tool {

/// Resolves each overstrike in `text` to the character it shows: "_\bX" and "X\b_" (underline)
/// and "X\bX" (bold, repeated or not) all become X, and so does each pair of a run of N
/// backspaces with the N characters before it and the N after ("__\b\bAB" is AB). `utf8` says
/// whether a character may take more than one byte. A run of backspaces that strikes out
/// nothing this way in one of its pairs (at either end, between two different characters,
/// beside a control byte) stays as it is. Returns how many backspaces it resolved.
std::size_t resolve_overstrike(std::string& text, bool utf8);

}  // namespace bbsquote::tool
