/*
 * Answers for Windows, which has no systemd: lookups find nothing and show_unit gives that reason.
 */
#include "systemctl.h"

namespace bbsquote::tool {

UnitShown show_unit(const std::string&, const std::vector<std::string>&) {
  return {std::nullopt, "there is no systemd on Windows"};
}

bool has_systemctl() {
  return false;
}

std::optional<std::string> installed_package_unit() {
  return std::nullopt;
}

}  // namespace bbsquote::tool
