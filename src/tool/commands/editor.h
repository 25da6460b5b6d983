// The user's text editor as edit reaches it: a private file to edit, the editor run on it, and a
// question when the text has problems.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read_chunk.h"

namespace bbsquote::tool {

class Editor {
 public:
  virtual ~Editor() = default;
  /// A new file holding `text` that only the user may read or write (mode 0600), in a directory
  /// of its own that only the user may enter, in the user's directory for temporary files;
  /// returns its path.
  virtual std::string make_private_file(std::string_view text) = 0;
  /// Runs the user's editor on `path` and waits for it to end; returns nullopt when it ended
  /// well, else how it ended ("status 1"). A signal that ends the tool meanwhile ends the editor
  /// too and removes the file before the tool ends.
  virtual std::optional<std::string> edit(const std::string& path) = 0;
  /// The file at `path` as the editor left it, read from the directory make_private_file() made
  /// (not from whatever its path leads to now); nullopt when the editor removed it. Anything but
  /// a regular file of the user's there is a Failure.
  virtual std::optional<ReadChunk> open_edited(const std::string& path) = 0;
  /// The editor's command, for messages.
  virtual std::string command() const = 0;
  /// Shows `message` (lines) and then `question`, and returns the line the user answers with, or
  /// nullopt at the end of the input.
  virtual std::optional<std::string> ask(const std::string& message,
                                         const std::string& question) = 0;
  /// Removes the file at `path`, and what else the editor left in its directory, and the
  /// directory; a failure is not reported.
  virtual void remove(const std::string& path) = 0;
};

/// The editor's command: $VISUAL, else $EDITOR, the first that is set and not empty, else the
/// first of `fallbacks` that `exists`. None is a Failure that says to set VISUAL or EDITOR.
std::string choose_editor(const char* visual, const char* editor,
                          const std::vector<std::string>& fallbacks,
                          bool (*exists)(const std::string& command));

/// The host's: the editor runs on the terminal, its command line as the shell reads it with the
/// file's path as its last argument, never spliced into it; messages go to standard error
/// behind the program's name, answers come from standard input.
std::unique_ptr<Editor> make_system_editor();

}  // namespace bbsquote::tool
