#include "phrasing.h"

namespace bbsquote::tool {

// Windows gives names in UTF-8 already: only what cannot be shown is escaped.
std::string shown_host_path(const Cp437Codec& codec, const std::string& host) {
  return codec.printable(host);
}

}  // namespace bbsquote::tool
