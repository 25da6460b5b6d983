// Output paths read once, by one set of rules, for both programs: the bulletin's path from
// Quote.ctl as the run takes it, and the paths the tool writes an export or a picture to. What a
// run refuses, init refuses and check predicts, because each of them asks here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"

namespace bbsquote {

/// Whose rules a path's names follow: the POSIX host's (any byte a name, case kept) or Windows's
/// (devices, streams, trailing dots and blanks dropped, case ignored).
enum class NameRules { posix, windows };

#ifdef _WIN32
inline constexpr NameRules kHostNameRules = NameRules::windows;
#else
inline constexpr NameRules kHostNameRules = NameRules::posix;
#endif

/// How a path is written: as the bulletin's DOS path (a drive letter, either slash), or as a
/// host path given to the tool (the host's separators; a drive letter on Windows only).
enum class PathForm { bulletin, host };

/// The last component of `path`: empty when the path ends in a separator or is a drive alone.
std::string_view last_component(std::string_view path, PathForm form, NameRules rules);

/// Why `path` names no file that can be written, or empty when it names one: it ends in a
/// separator, its last component is "." or ".." or nothing at all (a drive alone); under Windows
/// rules also a DOS device or an alternate stream ("NAME:stream"), but never a drive-relative
/// name ("C:NAME"). A name that ends in a dot is a name ("WELCOME4." has no extension).
std::string output_path_refusal(std::string_view path, PathForm form, NameRules rules);

/// The DOS device `name` (a last component) opens: "CON" for "con.txt . ", empty for a file.
/// Devices ignore case, any extension and trailing dots and blanks.
std::string dos_device(std::string_view name);

/// `name` as the system stores it: under Windows rules without trailing dots and blanks.
std::string_view stored_name(std::string_view name, NameRules rules);

/// What a file of the board's directory called `name` is to the board (Quote.ctl, Quote.dat,
/// error.dat, the lock file, or a replace's temporary file), matched as the board finds its
/// files, in any letter case; empty when it is none of them.
std::string board_file_by_name(std::string_view name, NameRules rules);

/// A file of the board's that a write must not touch.
struct BoardFile {
  std::string what;  ///< what it is to the board
  std::string path;  ///< its host path
  /// What is there, where it was seen already (the file an open of it found, say): it is then
  /// not looked at again.
  std::optional<FileSystem::Look> seen = std::nullopt;
  /// Whether anything follows a link at its name to the file it leads to; nothing follows one
  /// at the lock's.
  bool link_followed = true;
};

/// The board file (of the board in the current directory) that a write to the host path
/// `output` would replace or change, known by identity rather than spelling: a board file's name
/// in a directory that is the board's (by device and inode), or one of `known`: its name in the
/// same directory, whether there yet or not, or an entry or a file it shares with the output,
/// whichever way a link between them points. Nothing when the write would touch none.
/// `output_seen`, when given, is what is at `output`, not looked at again.
std::optional<std::string> board_file_at(
    FileSystem& files, const std::string& output, const std::vector<BoardFile>& known,
    const std::optional<FileSystem::Look>& output_seen = std::nullopt);

}  // namespace bbsquote
