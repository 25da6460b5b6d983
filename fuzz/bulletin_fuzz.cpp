// Arbitrary field bytes: the bulletin is always the fixed rows plus the fields, its length
// exactly the sum of its pieces.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bulletin.h"
#include "byte_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bbsquote;
  if (size < 2) return 0;
  const int number = (data[0] << 8 | data[1]) % 32767 + 1;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Five fields, split at 0xFF bytes (the last one takes the remainder).
  std::string_view fields[5];
  for (auto& field : fields) {
    const auto cut = rest.find('\xFF');
    field = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  const auto& [quote, name, location, clear, pause] = fields;
  const std::string b = compose_bulletin(number, quote, name, location, clear, pause);

  std::size_t expected = 2 * clear.size() + pause.size() + 21 * 2 + 9 +
                         std::to_string(number).size() + trim_trailing_blanks(quote).size() +
                         trim_trailing_blanks(name).size() + trim_trailing_blanks(location).size();
  for (const auto row : kBulletinRowTexts) expected += row.size();
  if (b.size() != expected) std::abort();
  if (!b.starts_with(clear) || !b.ends_with(std::string(pause) + std::string(clear))) std::abort();
  std::size_t at = clear.size();
  for (const auto row : kBulletinRowTexts) {  // every fixed row, in order
    at = b.find(row, at);
    if (at == std::string::npos) std::abort();
    at += row.size();
  }
  return 0;
}
