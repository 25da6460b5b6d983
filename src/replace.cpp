/*
 * Makes the names of temporary files and recognises them again, so that a sweep can pick leftovers
 * by name alone. Both sides share the prefix, letter count and alphabet; changing one of these
 * makes names already on disk unrecognised unless their old form is added here.
 */
#include "replace.h"

#include <algorithm>

namespace bbsquote {
namespace {

constexpr std::string_view kLetters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool alphanumeric(char c) {
  return kLetters.find(c) != std::string_view::npos;
}

// Names of earlier versions, whose leftovers may still lie about: the tool's own prefix, and
// the Windows build's process id and count.
constexpr std::string_view kOldToolPrefix = ".bbsquote-tool-";
constexpr std::string_view kOldWindowsSuffix = ".tmp";

bool old_windows_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kOldWindowsSuffix)) return false;
  // The prefix and suffix cannot overlap in a name, so this length never wraps below zero.
  const std::string_view middle = name.substr(
      kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kOldWindowsSuffix.size());
  // "12-7" passes; "-7", "12-" and "12" do not.
  const auto dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size()) return false;
  return std::all_of(middle.begin(), middle.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

bool letters_after(std::string_view name, std::string_view prefix) {
  // The size test comes first, as it keeps the iterator below within the name.
  return name.size() == prefix.size() + kTemporaryLetters && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     alphanumeric);
}

}  // namespace

std::string temporary_name(std::uint64_t random) {
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    // Base 62 digits, lowest first: 63 gives "110000".
    name += kLetters[random % kLetters.size()];
    random /= kLetters.size();
  }
  return name;
}

bool is_temporary_name(std::string_view name) {
  return letters_after(name, kTemporaryPrefix) || letters_after(name, kOldToolPrefix) ||
         old_windows_name(name);
}

}  // namespace bbsquote
