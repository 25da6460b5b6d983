/*
 * Finds one device in the text of a mount table and describes its file system if locks there may
 * stay local. Each line is split at white space before the source is unescaped, because a decoded
 * space would break a field in two. Nothing is opened or remembered between calls: the caller
 * supplies the table's text.
 */
#include "mount_table.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace bbsquote::tool {
namespace {

// The table writes a space, tab, newline or backslash in a field as \ and three octal digits.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three octal digits must follow, or the backslash is kept as it is: "a\040b" becomes "a b",
    // while "a\04" stays unchanged.
    if (field[i] == '\\' && i + 3 < field.size() &&
        field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
      text += static_cast<char>(std::stoi(std::string(field.substr(i + 1, 3)), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Compares whole options, so "nobrl" is not found inside a longer word. In "rw,nobrl" the pieces
// are 0 to 2 and 3 to 8; after the last, `start` passes the size and ends the loop.
bool has_option(std::string_view options, std::string_view wanted) {
  std::size_t start = 0;
  while (start <= options.size()) {
    const std::size_t comma = std::min(options.find(',', start), options.size());
    if (options.substr(start, comma - start) == wanted) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> local_lock_mount(std::string_view mountinfo, unsigned major,
                                            unsigned minor) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // The first line with this device decides, whatever later lines say of it.
    if (fields.size() < 3 || fields[2] != device) continue;
    // The optional fields end at a lone "-": the type, the source and the file system's options.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // A line without the dash, or with no type and source after it, gives no answer.
    if (dash + 2 >= fields.size()) return std::nullopt;
    const std::string& type = fields[dash + 1];
    const std::string source = unescaped(fields[dash + 2]);
    const std::string options = dash + 3 < fields.size() ? fields[dash + 3] : "";
    // Type "fuse.sshfs" and source "srv:/d" give "a FUSE file system (fuse.sshfs from srv:/d)".
    const std::string named = " (" + type + " from " + source + ")";
    if (type == "fuse" || type.starts_with("fuse.")) return "a FUSE file system" + named;
    if (type == "nfs" || type == "nfs4") {
      for (const char* local : {"local_lock=all", "local_lock=posix"}) {
        if (has_option(options, local)) return "NFS mounted with " + std::string(local) + named;
      }
    }
    if ((type == "cifs" || type == "smb3") && has_option(options, "nobrl")) {
      return "SMB mounted with nobrl" + named;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace bbsquote::tool
