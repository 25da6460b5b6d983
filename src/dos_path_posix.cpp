#include <algorithm>
#include <vector>

#include "byte_strings.h"
#include "dos_path.h"
#include "failure.h"

namespace bbsquote {
namespace {

// The entries of `directory` that spell `name` in some letter case, in byte order, so that the
// directory's own order cannot decide between them.
std::vector<std::string> spellings_in(FileSystem& files, const std::string& directory,
                                      std::string_view name) {
  std::vector<std::string> spellings;
  for (auto& entry : files.list_directory(directory)) {
    if (equal_ignoring_ascii_case(entry, name)) spellings.push_back(std::move(entry));
  }
  std::sort(spellings.begin(), spellings.end());
  return spellings;
}

std::string match_in(FileSystem& files, const std::string& directory, std::string_view name,
                     bool* found) {
  // The exact spelling wins, and costs no listing of the directory.
  if (files.exists(directory.empty() ? std::string(name) : directory + '/' + std::string(name))) {
    *found = true;
    return std::string(name);
  }
  std::vector<std::string> spellings;
  try {
    spellings = spellings_in(files, directory, name);
  } catch (const Failure&) {
    *found = false;  // a directory that is not there fails later, when the file is opened
    return std::string(name);
  }
  *found = !spellings.empty();
  if (!*found || std::find(spellings.begin(), spellings.end(), name) != spellings.end()) {
    return std::string(name);
  }
  return spellings.front();
}

}  // namespace

std::vector<std::string> dos_name_spellings(FileSystem& files, std::string_view name) {
  return spellings_in(files, "", name);
}

std::string find_dos_name(FileSystem& files, std::string_view name) {
  bool found = false;
  return match_in(files, "", name, &found);
}

std::string host_path(FileSystem& files, std::string_view dos_path) {
  check_dos_path(dos_path);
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
    if (matching && component != "." && component != "..") {
      name = match_in(files, result, component, &matching);
    }
    if (!result.empty()) result += '/';
    result += name;
  }
  return result.empty() ? std::string(".") : result;
}

}  // namespace bbsquote
