// The check that an input file is there before the run reads it.
#pragma once

#include <string>

#include "file_system.h"

namespace bbsquote {

/// True when the file at host path `path` exists and is not empty. An empty file is removed.
/// A file that cannot be examined (a directory in its place, no access) is a Failure.
bool require_file(FileSystem& files, const std::string& path);

}  // namespace bbsquote
