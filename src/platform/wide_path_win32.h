// The programs' narrow path strings as the wide file API takes them. The generator's paths are
// its board's bytes, read in the code page the narrow file API reads names in (the OEM one, as
// DOS did); the tool's are UTF-8, as it takes them from its UTF-16 command line, so that a name
// outside that code page still reaches the file.
#pragma once

#include <string>
#include <string_view>

namespace bbsquote {

/// From now on narrow paths are UTF-8. Called before the first path is used.
void use_utf8_paths();

/// Whether use_utf8_paths() was called.
bool utf8_paths();

/// `path` for the wide file API.
std::wstring wide_path(std::string_view path);

/// A name the wide file API gave back, in the narrow form paths take.
std::string narrow_path(std::wstring_view name);

/// Code page 437 `bytes` from a board file as a narrow path, naming the file the generator
/// names with them.
std::string path_from_board_bytes(std::string_view bytes);

}  // namespace bbsquote
