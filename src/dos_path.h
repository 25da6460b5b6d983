// Names written for DOS (drive letters, backslashes, any letter case) mapped onto the host's file
// system, where names are case-sensitive.
#pragma once

#include <string>
#include <string_view>

#include "file_system.h"

namespace bbsquote {

/// The host name of the file `name` in the current directory: the exact spelling when it exists,
/// else the first entry equal to it ignoring ASCII case, else `name` itself (to be created so).
std::string find_dos_name(FileSystem& files, std::string_view name);

/// Throws Failure for a path DOS refuses: an empty one, or one holding a control byte (NUL
/// included).
void check_dos_path(std::string_view dos_path);

/// The host path for `dos_path`. A path starting with '/' is a host path and is used as it is.
/// Otherwise a leading drive letter ("C:") stands for the current directory, backslashes separate
/// components, and each component that exists is matched ignoring ASCII case. A path holding a
/// control byte (NUL included) or nothing at all is a Failure, as DOS refuses it.
std::string host_path(FileSystem& files, std::string_view dos_path);

}  // namespace bbsquote
