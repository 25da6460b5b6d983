#include "overstrike.h"

#include <string_view>

#include "byte_strings.h"
#include "utf8.h"

namespace bbsquote::tool {

std::size_t resolve_overstrike(std::string& text, bool utf8) {
  if (text.find('\b') == std::string::npos) return 0;
  std::string out;
  out.reserve(text.size());
  std::size_t resolved = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\b' || out.empty() || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    // The character already written before the backspace, and the one after it.
    std::size_t before = out.size() - 1;
    while (utf8 && before > 0 && (static_cast<unsigned char>(out[before]) & 0xC0) == 0x80) {
      --before;
    }
    const std::string_view struck(out.data() + before, out.size() - before);
    const std::size_t next_length = utf8 ? utf8::decode(text, i + 1).length : 1;
    const std::string_view next(text.data() + i + 1, next_length);
    if (is_control_byte(struck.front()) || is_control_byte(next.front()) ||
        (struck != "_" && next != "_" && struck != next)) {
      out += text[i++];
      continue;
    }
    if (struck == "_") {
      out.resize(before);
      out += next;
    }
    ++resolved;
    i += 1 + next_length;
  }
  text = std::move(out);
  return resolved;
}

}  // namespace bbsquote::tool
