// What each platform supplies to the system Editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bbsquote::tool::platform {

/// The editor used when neither $VISUAL nor $EDITOR names one.
extern const char* const kDefaultEditor;

/// See Editor::make_private_file.
std::string make_private_file(std::string_view text);

/// Removes a file that make_private_file() made; best effort.
void remove_private_file(const std::string& path);

/// Runs `command` with `path` as its last argument, waits, and says how it ended unless well.
std::optional<std::string> run_editor(const std::string& command, const std::string& path);

}  // namespace bbsquote::tool::platform
