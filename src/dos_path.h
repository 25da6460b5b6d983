// Names written for DOS (drive letters, backslashes, any letter case) mapped onto the host's file
// system, where names are case-sensitive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"

namespace bbsquote {

/// The host name of the file `name` in the current directory: the exact spelling when it exists,
/// else of the entries equal to it ignoring ASCII case the first in byte order, else `name`
/// itself (to be created so). Each directory of a host path is matched the same way.
std::string find_dos_name(FileSystem& files, std::string_view name);

/// Several names of the current directory found as find_dos_name() finds one, with one listing
/// of the directory at most for all of them: the first that is not there in its exact spelling
/// lists it, keeping only the entries that spell one of the names.
class DosNames {
 public:
  DosNames(FileSystem& files, std::vector<std::string_view> names);
  /// The host name of `name`, one of the names given.
  std::string find(std::string_view name);
  /// What is at `name` in its exact spelling, looked at once for find() and for this alike.
  FileSystem::Look look(std::string_view name);

 private:
  FileSystem& files_;
  std::vector<std::string_view> names_;
  std::optional<std::vector<std::string>> spellings_;  ///< of all the names, in byte order
  std::vector<std::pair<std::string, FileSystem::Look>> looked_;  ///< each name's exact look
};

/// Every entry of the current directory that spells `name` in some letter case, in byte order
/// (on Windows, whose names ignore case, `name` itself when it exists).
std::vector<std::string> dos_name_spellings(FileSystem& files, std::string_view name);

/// Throws Failure for a path DOS refuses: an empty one, or one holding a control byte (C0, NUL
/// included, or DEL); and for one that names no file to write, as output_path_refusal() says
/// under the host's rules.
void check_dos_path(std::string_view dos_path);

/// The host path for `dos_path`. A path starting with '/' is a host path and is used as it is.
/// Otherwise a leading drive letter ("C:") stands for the current directory, backslashes separate
/// components, and each component that exists is matched ignoring ASCII case. A path that
/// check_dos_path() refuses is a Failure. `seen`, when given, is told what is at the host path
/// where finding it looked there anyway (and left empty where it did not).
std::string host_path(FileSystem& files, std::string_view dos_path,
                      std::optional<FileSystem::Look>* seen = nullptr);

}  // namespace bbsquote
