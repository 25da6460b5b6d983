// What each platform supplies to the system Editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quote_import.h"

namespace bbsquote::tool::platform {

/// The editors tried, in order, when neither $VISUAL nor $EDITOR names one.
extern const std::vector<std::string> kFallbackEditors;

/// True when `command` is a program the platform's search for commands finds.
bool command_exists(const std::string& command);

/// A file made by make_private_file(): its path, and what the platform holds to read it back
/// and remove it.
struct PrivateFile {
  std::string path;
  std::string directory;  ///< the private directory that holds it, where the platform makes one
  int directory_fd = -1;  ///< that directory, opened as it was made
};

/// See Editor::make_private_file.
PrivateFile make_private_file(std::string_view text);

/// See Editor::open_edited.
std::optional<ReadChunk> open_edited(const PrivateFile& file);

/// Removes what make_private_file() made and what else is in its directory; best effort.
void remove_private_file(PrivateFile& file);

/// Runs `command` with `file`'s path as its last argument, waits, and says how it ended unless
/// well. A signal that would end the tool meanwhile ends the editor, removes `file`, and then
/// ends the tool as it would have.
std::optional<std::string> run_editor(const std::string& command, PrivateFile& file);

}  // namespace bbsquote::tool::platform
