// The file-system sandbox a systemd unit puts its service in, as `systemctl show` reports it,
// and a FileProbe that refuses the writes the sandbox refuses, so that check fails where the
// service's run would.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_probe.h"

namespace bbsquote::tool {

enum class ProtectSystem { no, yes, full, strict };
enum class ProtectHome { no, yes, read_only, tmpfs };

struct Sandbox {
  std::string unit;  ///< the unit it is of, for what the operator is told
  ProtectSystem system = ProtectSystem::no;
  ProtectHome home = ProtectHome::no;
  std::vector<std::string> read_write;  ///< ReadWritePaths=, without their '-' or '+'
};

/// The properties of `systemctl show` output, one "Name=value" a line; a line without '=' is
/// skipped.
std::map<std::string, std::string> parse_unit_properties(std::string_view text);

/// The sandbox of `unit` from its ProtectSystem=, ProtectHome= and ReadWritePaths= properties
/// (a missing one is the unit's default, no sandbox); a value systemd would not show is a
/// Failure. A word of ReadWritePaths= that is not absolute continues the path before it: the
/// paths are shown joined by spaces, and a board's path may hold one.
Sandbox sandbox_from_properties(const std::string& unit,
                                const std::map<std::string, std::string>& properties);

/// Why the sandbox refuses a write at the absolute path `path` (links resolved), or nothing
/// when it lets it through.
struct SandboxRefusal {
  std::string setting;           ///< the setting that refuses it, as "ProtectSystem=strict"
  bool read_write_opens = true;  ///< adding the path to ReadWritePaths= would let it through
};
std::optional<SandboxRefusal> sandbox_refusal(const Sandbox& sandbox, std::string_view path);

/// True when `path` is `directory` or lies below it; both absolute, without "." or "..".
bool is_within(std::string_view directory, std::string_view path);

/// An absolute, normalized path as `systemd-escape --path` escapes it for an instance name.
std::string escape_unit_path(std::string_view path);

/// The unit that runs the board in `directory` (absolute): `unit` itself, or, for a template
/// such as "bbsquote@.service", its instance for that directory.
std::string board_unit(std::string_view unit, std::string_view directory);

/// What the operator does about the write at `directory` the sandbox refused for `refusal`.
std::string sandbox_advice(const Sandbox& sandbox, const SandboxRefusal& refusal,
                           const std::string& directory);

/// The warning for a bulletin written in `where` outside the board in `board` (both absolute,
/// links resolved): the package's service may write only inside the board. Nothing when `where`
/// is inside it.
std::optional<std::string> outside_board_warning(const std::string& board,
                                                 const std::string& where);

/// `inner`, except that it refuses the writes `sandbox` refuses and remembers the first of
/// them; relative paths are taken from the current directory.
class SandboxedFileProbe final : public FileProbe {
 public:
  SandboxedFileProbe(FileProbe& inner, Sandbox sandbox)
      : inner_(inner), sandbox_(std::move(sandbox)) {}
  std::optional<FileIdentity> identity(const std::string& path) override {
    return inner_.identity(path);
  }
  std::string canonical_path(const std::string& path) override {
    return inner_.canonical_path(path);
  }
  FileStatus status(const std::string& path) override { return inner_.status(path); }
  bool may_write(const std::string& path) override;
  bool writable_by_others(const std::string& path) override {
    return inner_.writable_by_others(path);
  }
  std::string rewrite_target(const std::string& path) override {
    return inner_.rewrite_target(path);
  }
  std::optional<std::string> own_link_target(const std::string& path) override {
    return inner_.own_link_target(path);
  }
  std::vector<std::string> shared_directories(const std::string& path) override {
    return inner_.shared_directories(path);
  }
  std::vector<std::string> stale_temporaries(const std::string& directory) override {
    return inner_.stale_temporaries(directory);
  }
  std::optional<std::string> locks_stay_local(const std::string& directory) override {
    return inner_.locks_stay_local(directory);
  }
  std::optional<FreeSpace> free_space(const std::string& directory) override {
    return inner_.free_space(directory);
  }
  /// The first write refused, as what to tell the operator about it.
  std::optional<std::string> write_advice() override { return advice_; }

 private:
  FileProbe& inner_;
  Sandbox sandbox_;
  std::optional<std::string> advice_;
};

}  // namespace bbsquote::tool
