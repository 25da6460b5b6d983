#include <algorithm>
#include <optional>
#include <vector>

#include "byte_strings.h"
#include "dos_path.h"
#include "failure.h"

namespace bbsquote {
namespace {

bool spells_one_of(std::string_view entry, const std::vector<std::string_view>& names) {
  return std::any_of(names.begin(), names.end(), [entry](std::string_view name) {
    return equal_ignoring_ascii_case(entry, name);
  });
}

// The entries of `directory` that spell one of `names` in some letter case, in byte order, so
// that the directory's own order cannot decide between them.
std::vector<std::string> spellings_in(FileSystem& files, const std::string& directory,
                                      const std::vector<std::string_view>& names) {
  std::vector<std::string> spellings = files.list_directory(
      directory, [&names](std::string_view entry) { return spells_one_of(entry, names); });
  std::sort(spellings.begin(), spellings.end());
  return spellings;
}

// Of the entries in `spellings`, the one that stands for `name`: its exact spelling, else the
// first that spells it; nothing when none does.
std::optional<std::string> spelling_of(const std::vector<std::string>& spellings,
                                       std::string_view name) {
  std::optional<std::string> first;
  for (const auto& entry : spellings) {
    if (entry == name) return entry;
    if (!first && equal_ignoring_ascii_case(entry, name)) first = entry;
  }
  return first;
}

// `name` as it is spelt in `directory`, nothing when it is not there. The exact spelling wins and
// costs no listing; else `spellings` is filled once, from one listing for all of `names`. The
// exact spelling is looked at where `exact` does not say already what is there.
std::optional<std::string> look_up(FileSystem& files, const std::string& directory,
                                   std::string_view name,
                                   const std::vector<std::string_view>& names,
                                   std::optional<std::vector<std::string>>& spellings,
                                   std::optional<FileSystem::Look>& exact) {
  if (!exact) {
    exact = files.look(directory.empty() ? std::string(name) : directory + '/' + std::string(name));
  }
  if (exact->kind != FileSystem::Entry::none) return std::string(name);
  if (!spellings) {
    try {
      spellings = spellings_in(files, directory, names);
    } catch (const Failure&) {
      spellings.emplace();  // a directory that is not there fails later, when a file is opened
    }
  }
  return spelling_of(*spellings, name);
}

std::string match_in(FileSystem& files, const std::string& directory, std::string_view name,
                     bool* found, std::optional<FileSystem::Look>& exact) {
  std::optional<std::vector<std::string>> spellings;
  const auto spelling = look_up(files, directory, name, {name}, spellings, exact);
  *found = spelling.has_value();
  return spelling.value_or(std::string(name));
}

}  // namespace

std::vector<std::string> dos_name_spellings(FileSystem& files, std::string_view name) {
  return spellings_in(files, "", {name});
}

std::string find_dos_name(FileSystem& files, std::string_view name) {
  return DosNames(files, {name}).find(name);
}

DosNames::DosNames(FileSystem& files, std::vector<std::string_view> names)
    : files_(files), names_(std::move(names)) {}

std::string DosNames::find(std::string_view name) {
  std::optional<FileSystem::Look> exact = look(name);
  return look_up(files_, "", name, names_, spellings_, exact).value_or(std::string(name));
}

FileSystem::Look DosNames::look(std::string_view name) {
  for (const auto& [looked, seen] : looked_) {
    if (looked == name) return seen;
  }
  return looked_.emplace_back(std::string(name), files_.look(std::string(name))).second;
}

std::string host_path(FileSystem& files, std::string_view dos_path,
                      std::optional<FileSystem::Look>* seen) {
  check_dos_path(dos_path);
  if (seen != nullptr) seen->reset();
  if (dos_path.front() == '/') return std::string(dos_path);

  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && ascii_upper(rest[0]) >= 'A' &&
      ascii_upper(rest[0]) <= 'Z') {
    rest.remove_prefix(2);
  }
  std::string result;
  bool matching = true;
  while (!rest.empty()) {
    const auto separator = rest.find_first_of("\\/");
    const std::string_view component = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    if (component.empty()) continue;
    std::string name(component);
    std::optional<FileSystem::Look> exact;
    if (matching && component != "." && component != "..") {
      name = match_in(files, result, component, &matching, exact);
    }
    if (!result.empty()) result += '/';
    result += name;
    // The last component's look is of the path returned when that keeps the name as spelt.
    if (seen != nullptr) {
      *seen =
          rest.empty() && exact && name == component ? exact : std::optional<FileSystem::Look>();
    }
  }
  return result.empty() ? std::string(".") : result;
}

}  // namespace bbsquote
