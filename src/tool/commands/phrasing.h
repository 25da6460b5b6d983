// How the commands word what they tell the user: a count, a host path.
#pragma once

#include <cstddef>
#include <string>

#include "cp437.h"

namespace bbsquote::tool {

/// "1 quote", "2 quotes".
std::string count_of(std::size_t count, const std::string& noun);

/// A host path, as host_path() and the file system give them, for the user's terminal: the
/// board's code page 437 bytes converted, or on Windows the UTF-8 its names are read in.
std::string shown_host_path(const Cp437Codec& codec, const std::string& host);

}  // namespace bbsquote::tool
