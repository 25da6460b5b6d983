// Names written for DOS (drive letters, backslashes, any letter case) mapped onto the host's file
// system, where names are case-sensitive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace bbsquote {

/// The host name of the file `name` in the current directory: the exact spelling when it exists,
/// else of the entries equal to it ignoring ASCII case the first in byte order, else `name`
/// itself (to be created so). Each directory of a host path is matched the same way.
std::string find_dos_name(FileSystem& files, std::string_view name);

/// Every entry of the current directory that spells `name` in some letter case, in byte order
/// (on Windows, whose names ignore case, `name` itself when it exists).
std::vector<std::string> dos_name_spellings(FileSystem& files, std::string_view name);

/// Throws Failure for a path DOS refuses: an empty one, or one holding a control byte (C0, NUL
/// included, or DEL).
void check_dos_path(std::string_view dos_path);

/// The host path for `dos_path`. A path starting with '/' is a host path and is used as it is.
/// Otherwise a leading drive letter ("C:") stands for the current directory, backslashes separate
/// components, and each component that exists is matched ignoring ASCII case. A path holding a
/// control byte or nothing at all is a Failure, as check_dos_path() says.
std::string host_path(FileSystem& files, std::string_view dos_path);

}  // namespace bbsquote
