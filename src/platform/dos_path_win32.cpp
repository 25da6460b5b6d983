/*
 * Hands each name back as it was asked for, since the system does the case matching; only look and
 * dos_name_spellings go to the disk.
 */
#include "dos_path.h"
#include "wide_path_win32.h"

namespace bbsquote {

// Windows reads DOS names natively: drive letters, backslashes and any letter case.
std::string find_dos_name(FileSystem&, std::string_view name) {
  return std::string(name);
}

DosNames::DosNames(FileSystem& files, std::vector<std::string_view> names)
    : files_(files), names_(std::move(names)) {}

std::string DosNames::find(std::string_view name) {
  return std::string(name);
}

FileSystem::Look DosNames::look(std::string_view name) {
  return files_.look(std::string(name));
}

// Holds at most one entry, spelt as the caller spelt it, not as the directory stores it.
std::vector<std::string> dos_name_spellings(FileSystem& files, std::string_view name) {
  if (!files.exists(std::string(name))) return {};
  return {std::string(name)};
}

std::string host_path(FileSystem&, std::string_view dos_path,
                      std::optional<FileSystem::Look>* seen) {
  check_dos_path(dos_path);
  // Nothing is looked up here, so the caller gets no look to reuse.
  if (seen != nullptr) seen->reset();
  return path_from_board_bytes(dos_path);
}

}  // namespace bbsquote
