/*
 * Turns the text systemd prints about a unit into a model of its write restrictions and judges
 * single paths against it. parse_unit_properties splits the text into a map,
 * sandbox_from_properties reads three of its entries into a Sandbox, and sandbox_refusal names the
 * setting that blocks a path, if one does. SandboxedFileProbe::may_write puts that verdict in
 * front of the real file check and words its first refusal with sandbox_advice. Paths are compared
 * as text alone, so links have to be resolved beforehand, as may_write does through
 * canonical_path.
 */
#include "unit_sandbox.h"

#include "failure.h"
#include "path_parts.h"

namespace bbsquote::tool {
namespace {

constexpr const char* kPackageUnit = "bbsquote@.service";

// The directories ProtectHome= covers.
constexpr std::string_view kHomes[] = {"/home", "/root", "/run/user"};

// A missing property reads as an empty value, which is_no takes for off. The view points into the
// map, so the map has to outlive it.
std::string_view value_of(const std::map<std::string, std::string>& properties,
                          const std::string& name) {
  const auto it = properties.find(name);
  return it == properties.end() ? std::string_view() : std::string_view(it->second);
}

bool is_yes(std::string_view value) {
  return value == "yes" || value == "true" || value == "on" || value == "1";
}

bool is_no(std::string_view value) {
  return value.empty() || value == "no" || value == "false" || value == "off" || value == "0";
}

std::string unknown(std::string_view name, std::string_view value) {
  return "systemctl show: " + std::string(name) + "=" + std::string(value) + " is not understood";
}

}  // namespace

std::map<std::string, std::string> parse_unit_properties(std::string_view text) {
  std::map<std::string, std::string> properties;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // On a last line without a newline, npos + 1 would wrap to 0 and the same line would be read
    // for ever; the rest is emptied instead.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The first '=' splits, so "A=b=c" keeps "b=c" as its value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    properties[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
  }
  return properties;
}

Sandbox sandbox_from_properties(const std::string& unit,
                                const std::map<std::string, std::string>& properties) {
  Sandbox sandbox;
  sandbox.unit = unit;
  const std::string_view system = value_of(properties, "ProtectSystem");
  if (system == "strict") {
    sandbox.system = ProtectSystem::strict;
  } else if (system == "full") {
    sandbox.system = ProtectSystem::full;
  } else if (is_yes(system)) {
    sandbox.system = ProtectSystem::yes;
  } else if (!is_no(system)) {
    // An unfamiliar word has to stop here: falling through would leave the default and report a
    // unit as unprotected.
    throw Failure(unknown("ProtectSystem", system));
  }
  const std::string_view home = value_of(properties, "ProtectHome");
  if (home == "read-only") {
    sandbox.home = ProtectHome::read_only;
  } else if (home == "tmpfs") {
    sandbox.home = ProtectHome::tmpfs;
  } else if (is_yes(home)) {
    sandbox.home = ProtectHome::yes;
  } else if (!is_no(home)) {
    throw Failure(unknown("ProtectHome", home));
  }
  std::string_view paths = value_of(properties, "ReadWritePaths");
  while (!paths.empty()) {
    const std::size_t space = paths.find(' ');
    std::string_view word = paths.substr(0, space);
    paths = space == std::string_view::npos ? std::string_view() : paths.substr(space + 1);
    while (word.starts_with('-') || word.starts_with('+')) word.remove_prefix(1);
    // "-/srv/my board /var/x" gives three words: "/srv/my" opens a path, "board" is joined back to
    // make "/srv/my board", and "/var/x" opens the next. A relative word before the first path is
    // dropped.
    if (word.starts_with('/')) {
      sandbox.read_write.emplace_back(word);
    } else if (!sandbox.read_write.empty()) {
      sandbox.read_write.back() += ' ';
      sandbox.read_write.back() += word;
    }
  }
  // Done after the joining, when a path is complete. sandbox_refusal takes a directory's length
  // for its depth, so "/srv/" must not count as deeper than "/srv".
  for (auto& path : sandbox.read_write) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  }
  return sandbox;
}

bool is_within(std::string_view directory, std::string_view path) {
  while (directory.size() > 1 && directory.ends_with('/')) directory.remove_suffix(1);
  if (directory == "/") return path.starts_with('/');
  // The character after the prefix decides: "/home" holds "/home/ann" but not "/homework".
  return path.starts_with(directory) &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

// As the service's mounts stack: the deepest one that covers the path decides, and one that
// hides a directory takes everything below it, ReadWritePaths= too.
std::optional<SandboxRefusal> sandbox_refusal(const Sandbox& sandbox, std::string_view path) {
  // Returns before the rules are gathered, so a ReadWritePaths= entry below /home cannot compete
  // by length. The false tells sandbox_advice that adding a path is not enough.
  if (sandbox.home == ProtectHome::yes || sandbox.home == ProtectHome::tmpfs) {
    for (const auto home : kHomes) {
      if (is_within(home, path)) {
        return SandboxRefusal{
            sandbox.home == ProtectHome::yes ? "ProtectHome=yes" : "ProtectHome=tmpfs", false};
      }
    }
  }
  struct Rule {
    std::string_view directory;
    std::string_view setting;  // empty: writable
  };
  std::vector<Rule> rules;
  switch (sandbox.system) {
    case ProtectSystem::strict:
      // The root matches each absolute path with length 1, so the longer entries for /dev, /proc
      // and /sys beat it.
      rules.push_back({"/", "ProtectSystem=strict"});
      for (const auto api : {"/dev", "/proc", "/sys"}) rules.push_back({api, ""});
      break;
    case ProtectSystem::full:
      rules.push_back({"/etc", "ProtectSystem=full"});
      [[fallthrough]];
    case ProtectSystem::yes:
      for (const auto vendor : {"/usr", "/boot", "/efi"}) {
        rules.push_back({vendor, sandbox.system == ProtectSystem::yes ? "ProtectSystem=yes"
                                                                      : "ProtectSystem=full"});
      }
      break;
    case ProtectSystem::no:
      break;
  }
  if (sandbox.home == ProtectHome::read_only) {
    for (const auto home : kHomes) rules.push_back({home, "ProtectHome=read-only"});
  }
  for (const auto& allowed : sandbox.read_write) rules.push_back({allowed, ""});
  // Length serves as depth because the matching directories are all prefixes of one path. Under
  // strict with ReadWritePaths=/srv/b, the path /srv/b/x matches "/" (1) and "/srv/b" (6), and the
  // writable rule wins. The pointer stays valid because rules no longer grows.
  const Rule* deepest = nullptr;
  for (const auto& rule : rules) {
    // At the same depth ReadWritePaths=, listed last, wins: it is the operator's exception.
    if (is_within(rule.directory, path) &&
        (!deepest || rule.directory.size() >= deepest->directory.size())) {
      deepest = &rule;
    }
  }
  if (!deepest || deepest->setting.empty()) return std::nullopt;
  return SandboxRefusal{std::string(deepest->setting), true};
}

std::string escape_unit_path(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // Only the root is left empty by the trimming.
  if (path.empty()) return "-";
  std::string escaped;
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Unsigned, so that the shift below yields 0 to 15: a byte 0xC3 is written "\xc3", where a
    // negative char would index outside kHex.
    const auto c = static_cast<unsigned char>(path[i]);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == ':' || c == '_' || (c == '.' && i != 0);
    // A slash becomes '-', while a real '-' is not plain and becomes "\x2d", which keeps the two
    // apart: "/srv/my-board" gives "srv-my\x2dboard".
    if (c == '/') {
      if (!escaped.ends_with('-')) escaped += '-';  // "//" is one separator
    } else if (plain) {
      escaped += static_cast<char>(c);
    } else {
      escaped += "\\x";
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return escaped;
}

std::string board_unit(std::string_view unit, std::string_view directory) {
  const std::size_t at = unit.find("@.");
  if (at == std::string_view::npos) return std::string(unit);
  // For "bbsquote@.service" and "/srv/a", at is 8: "bbsquote@" + "srv-a" + ".service".
  return std::string(unit.substr(0, at + 1)) + escape_unit_path(directory) +
         std::string(unit.substr(at + 1));
}

std::string sandbox_advice(const Sandbox& sandbox, const SandboxRefusal& refusal,
                           const std::string& directory) {
  const std::string edit = "systemctl edit " + sandbox.unit;
  // ProtectHome=read-only turns the hiding into an ordinary rule of sandbox_refusal, which a
  // ReadWritePaths= entry for the directory then outranks.
  if (!refusal.read_write_opens) {
    return "the sandbox of " + sandbox.unit + " hides " + directory + " (" + refusal.setting +
           "), and ReadWritePaths= cannot open it: with `" + edit +
           "` set ProtectHome=read-only and ReadWritePaths=" + directory +
           ", or move the bulletin out of it";
  }
  return "the sandbox of " + sandbox.unit + " keeps " + directory + " read-only (" +
         refusal.setting + "): add ReadWritePaths=" + directory + " under [Service] with `" + edit +
         "`";
}

std::optional<std::string> outside_board_warning(const std::string& board,
                                                 const std::string& where) {
  if (is_within(board, where)) return std::nullopt;
  const std::string unit = board_unit(kPackageUnit, board);
  return "warning: the bulletin's directory " + where + " is outside the board: the package's " +
         "service may write only inside the board unless ReadWritePaths= is extended (add " +
         "ReadWritePaths=" + where + " with `systemctl edit " + unit + "`)";
}

bool SandboxedFileProbe::may_write(const std::string& path) {
  // The resolved path is what the sandbox is asked about, since a link may lead into a directory
  // it closes.
  const std::string where = inner_.canonical_path(path);
  if (const auto refusal = sandbox_refusal(sandbox_, where)) {
    if (!advice_) {
      FileStatus status;
      // The status only shapes the wording, so a Failure here is dropped and the refusal stands.
      try {
        status = inner_.status(path);
      } catch (const Failure&) {
      }
      const std::string directory =
          status.kind == FileStatus::Kind::directory ? where : directory_of(where);
      advice_ = sandbox_advice(sandbox_, *refusal, directory);
    }
    return false;
  }
  return inner_.may_write(path);
}

}  // namespace bbsquote::tool
