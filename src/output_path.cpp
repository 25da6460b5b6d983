/*
 * Works in two stages: the spelling of a path is judged from its text alone, and only
 * board_file_at() asks the file system what is really there. Each text step builds on the one
 * before: the drive comes off, the last separator is found, and what follows it is taken as the
 * name. These pieces are views into the caller's string, so that string must outlive them. The
 * rules are a parameter of the text functions, so Windows names can be judged on any host;
 * board_file_at() fixes them to the host's own.
 */
#include "output_path.h"

#include <algorithm>
#include <array>

#include "board_files.h"
#include "board_lock.h"
#include "byte_strings.h"
#include "path_parts.h"
#include "replace.h"

namespace bbsquote {
namespace {

// A bulletin path splits at either slash even under POSIX rules: "A\B" is two components there,
// but one name as a POSIX host path.
std::string_view separators_of(PathForm form, NameRules rules) {
  return form == PathForm::bulletin || rules == NameRules::windows ? "\\/" : "/";
}

// An empty path yields '\0' here, which fails the letter range, so path[0] is not read when there
// is none.
bool has_drive(std::string_view path, PathForm form, NameRules rules) {
  if (form == PathForm::host && rules != NameRules::windows) return false;
  const char letter = ascii_upper(path.empty() ? '\0' : path[0]);
  return path.size() >= 2 && path[1] == ':' && letter >= 'A' && letter <= 'Z';
}

std::string_view without_drive(std::string_view path, PathForm form, NameRules rules) {
  return has_drive(path, form, rules) ? path.substr(2) : path;
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                      "NUL", "CONIN$", "CONOUT$"};

}  // namespace

// The drive must go first: "C:NAME" holds no separator, and would otherwise come back whole
// instead of as "NAME".
std::string_view last_component(std::string_view path, PathForm form, NameRules rules) {
  const std::string_view rest = without_drive(path, form, rules);
  const auto separator = rest.find_last_of(separators_of(form, rules));
  return separator == std::string_view::npos ? rest : rest.substr(separator + 1);
}

// Only the tail is cut: "A B.TXT. ." becomes "A B.TXT", and a name of nothing but dots and blanks
// becomes empty.
std::string_view stored_name(std::string_view name, NameRules rules) {
  if (rules != NameRules::windows) return name;
  const auto last = name.find_last_not_of(". ");
  return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

// Cuts at the first dot, then drops blanks before it: "nul .txt" gives "nul ", then "nul", and
// returns "NUL". With no dot the whole name is the base.
std::string dos_device(std::string_view name) {
  std::string_view base = stored_name(name, NameRules::windows);
  base = base.substr(0, base.find('.'));
  // For an all-blank base the search gives npos, and npos + 1 wraps to 0, which leaves it empty.
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  const std::string upper = [&] {
    std::string text(base);
    for (char& c : text) c = ascii_upper(c);
    return text;
  }();
  if (std::find(kDevices.begin(), kDevices.end(), upper) != kDevices.end()) return upper;
  // The length test keeps "COM10" a file, and the digit range does the same for "COM0".
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '1' && upper[3] <= '9') {
    return upper;
  }
  return {};
}

std::string output_path_refusal(std::string_view path, PathForm form, NameRules rules) {
  const std::string shown(path);
  const std::string_view rest = without_drive(path, form, rules);
  if (rest.empty()) return shown + ": names no file" + (path.empty() ? "" : ", only a drive");
  const std::string_view name = last_component(path, form, rules);
  if (name.empty()) return shown + ": ends in a separator, so it names a directory, not a file";
  // Under Windows rules this also catches "...", which is stored as nothing.
  if (name == "." || name == ".." || stored_name(name, rules).empty()) {
    return shown + ": ends in \"" + std::string(name) + "\", so it names a directory, not a file";
  }
  if (rules != NameRules::windows) return {};
  // Searches the path without its drive, so the colon in "C:NAME" does not count, while the second
  // one in "C:A:B" does.
  if (rest.find(':') != std::string_view::npos) {
    return shown + ": names an alternate stream (the part after \":\"), not a file";
  }
  if (const std::string device = dos_device(name); !device.empty()) {
    return shown + ": " + device + " is a device on DOS and Windows, not a file";
  }
  return {};
}

// Returns the board's own spelling of the name, not the caller's.
std::string board_file_by_name(std::string_view name, NameRules rules) {
  const std::string_view stored = stored_name(name, rules);
  for (const std::string_view file :
       {kControlFileName, kQuoteFileName, kErrorLogName, kBoardLockName}) {
    if (equal_ignoring_ascii_case(stored, file)) return std::string(file);
  }
  // The sweep removes a temporary file by its name in the letter case it makes them in, which is
  // any case where names ignore it.
  if (is_temporary_name(rules == NameRules::windows ? lowered(stored) : std::string(stored))) {
    return "temporary file";
  }
  return {};
}

std::optional<std::string> board_file_at(FileSystem& files, const std::string& output,
                                         const std::vector<BoardFile>& known,
                                         const std::optional<FileSystem::Look>& output_seen) {
  const std::string directory = directory_of(output);
  const std::string_view name =
      stored_name(last_component(output, PathForm::host, kHostNameRules), kHostNameRules);
  // Compares the text first, so the file system is asked only when two spellings differ.
  const auto in = [&](const std::string& other) {
    return directory == other || files.same_file(other, directory);
  };
  // Needs nothing to exist at the output: a board file's name is already taken before the file is
  // made.
  if (std::string by_name = board_file_by_name(name, kHostNameRules); !by_name.empty() && in(".")) {
    return by_name;
  }
  // Nothing there is no file of anyone's, and then the board's files need no look. A file
  // whose one name is the output is reached from a board file only through a link there.
  const FileSystem::Look at_output = output_seen ? *output_seen : files.look(output);
  const bool only_name = at_output.kind == FileSystem::Entry::other && at_output.names == 1;
  for (const BoardFile& each : known) {
    const std::string_view known_name =
        stored_name(last_component(each.path, PathForm::host, kHostNameRules), kHostNameRules);
    // Unlike board_file_by_name(), this respects case on POSIX hosts, where two spellings can be
    // two files.
    const bool same_name = kHostNameRules == NameRules::windows
                               ? equal_ignoring_ascii_case(name, known_name)
                               : name == known_name;
    if (same_name && in(directory_of(each.path))) return each.what;
    // With a single name at the output, an entry whose link nobody follows is skipped without a
    // look; with two names it is still compared.
    if (at_output.kind != FileSystem::Entry::none && !(only_name && !each.link_followed) &&
        at_output.shares_with(each.seen ? *each.seen : files.look(each.path))) {
      return each.what;
    }
  }
  return std::nullopt;
}

}  // namespace bbsquote
