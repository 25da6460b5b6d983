#include "dos_path.h"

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

std::vector<std::string> dos_name_spellings(FileSystem& files, std::string_view name) {
  if (!files.exists(std::string(name))) return {};
  return {std::string(name)};
}

std::string host_path(FileSystem&, std::string_view dos_path) {
  check_dos_path(dos_path);
  return std::string(dos_path);
}

}  // namespace bbsquote
