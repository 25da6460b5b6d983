#include "overstrike.h"

#include <optional>
#include <string_view>
#include <vector>

#include "byte_strings.h"
#include "utf8.h"

namespace bbsquote::tool {
namespace {

// The length of the character that starts at `at` in `text`.
std::size_t length_at(std::string_view text, std::size_t at, bool utf8) {
  return utf8 ? utf8::decode(text, at).length : 1;
}

// Where the character ends that ends `text` begins.
std::size_t last_start(std::string_view text, bool utf8) {
  std::size_t at = text.size() - 1;
  while (utf8 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The character that one struck over the other shows, or nothing when neither underlines or
// repeats the other, or either is a control.
std::optional<std::string_view> shown(std::string_view struck, std::string_view next) {
  if (is_control_byte(struck.front()) || is_control_byte(next.front())) return std::nullopt;
  if (struck == "_") return next;
  if (next == "_" || struck == next) return struck;
  return std::nullopt;
}

}  // namespace

std::size_t resolve_overstrike(std::string& text, bool utf8) {
  if (text.find('\b') == std::string::npos) return 0;
  std::string out;
  out.reserve(text.size());
  std::size_t resolved = 0;
  std::vector<std::string_view> struck, next;
  std::string shows;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\b') {
      out += text[i++];
      continue;
    }
    // A run of backspaces goes back over as many characters as it holds, and as many follow
    // it: "_\bX" one pair, "___\b\b\bTHE" three.
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == '\b') ++run;
    struck.clear();
    next.clear();
    std::size_t before = out.size();
    while (struck.size() < run && before > 0) {
      const std::size_t start = last_start(std::string_view(out).substr(0, before), utf8);
      struck.insert(struck.begin(), std::string_view(out).substr(start, before - start));
      before = start;
    }
    std::size_t after = i + run;
    while (next.size() < run && after < text.size()) {
      const std::size_t length = length_at(text, after, utf8);
      next.emplace_back(text.data() + after, length);
      after += length;
    }
    shows.clear();
    for (std::size_t k = 0; k < run && struck.size() == run && next.size() == run; ++k) {
      const auto character = shown(struck[k], next[k]);
      if (!character) {
        shows.clear();
        break;
      }
      shows += *character;
    }
    if (shows.empty()) {
      // Strikes nothing out: left for the control check.
      out.append(run, '\b');
      i += run;
      continue;
    }
    out.resize(before);
    out += shows;
    resolved += run;
    i = after;
  }
  text = std::move(out);
  return resolved;
}

}  // namespace bbsquote::tool
