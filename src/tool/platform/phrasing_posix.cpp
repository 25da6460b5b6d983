/*
 * Shows a host path by converting it lossily from code page 437.
 */
#include "phrasing.h"

namespace bbsquote::tool {

std::string shown_host_path(const Cp437Codec& codec, const std::string& host) {
  return codec.from_cp437_lossy(host);
}

}  // namespace bbsquote::tool
