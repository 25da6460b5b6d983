#include "phrasing.h"

namespace bbsquote::tool {

std::string count_of(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace bbsquote::tool
