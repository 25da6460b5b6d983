// The check that an input file is there before the run reads it.
#pragma once

#include <functional>
#include <string>

#include "failure.h"
#include "file_system.h"

namespace bbsquote {

/// True when the file at host path `path` exists and is not empty; an empty one is removed,
/// under the board's lock taken without waiting, when it is still the same empty file then; with
/// the lock busy or out of reach, or another file there by then, it is left, and so is a symbolic
/// link to an empty file. A symbolic link the link rule does not follow is no file there:
/// `refused` is told why. A file that cannot be examined (a directory in its place, no access) or
/// removed is a Failure.
bool present_removing_empty(FileSystem& files, const std::string& path,
                            const std::function<void(const Failure&)>& refused = nullptr);

}  // namespace bbsquote
