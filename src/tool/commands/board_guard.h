// Which of the board's files a path reaches, so that nothing the tool writes for the user takes
// one's place.
#pragma once

#include <optional>
#include <string>

#include "file_system.h"

namespace bbsquote::tool {

/// The board file (Quote.ctl, Quote.dat, error.dat, the lock file, a temporary file) that a
/// write to `path` would replace or change, known by identity as board_file_at() knows it.
std::optional<std::string> board_file_named(FileSystem& files, const std::string& path);

/// Throws unless a file the tool makes for the user (a picture, an export) may go to `path`:
/// a path that names a file (output_path_refusal()), and never one of the board's files as
/// board_file_named() finds them, nor the bulletin.
void refuse_board_file(FileSystem& files, const std::string& path, const std::string& what);

}  // namespace bbsquote::tool
