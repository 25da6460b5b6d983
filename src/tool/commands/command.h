// What a command of bbsquote-tool is given to act on, and what main gets back from declaring one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board_writer.h"
#include "clock.h"
#include "cp437.h"
#include "editor.h"
#include "exit_status.h"
#include "file_probe.h"
#include "file_system.h"
#include "read_chunk.h"

namespace CLI {
class App;
}

namespace bbsquote::tool {

/// The board in the current directory and the user's terminal, as a command reaches them.
struct Context {
  FileSystem& files;
  BoardWriter& writer;
  FileProbe& probe;
  Clock& clock;
  const Cp437Codec& codec;
  std::ostream& out;                   ///< the command's output
  std::function<void()> wait_for_key;  ///< returns once the user pressed Enter
  /// Opens a text file to read from ("-" is standard input), any kind of file that reads.
  std::function<ReadChunk(const std::string& name)> open_text;
  bool as_root = false;
  std::vector<std::string> warnings = {};  ///< said on standard error once the command is done
  /// The user's editor, made only for the command that runs it: choosing one may fail.
  std::function<std::unique_ptr<Editor>()> make_editor = nullptr;
};

/// A command with its values bound, to run once the command line is parsed. Errors are thrown
/// as Failure; the command prints none itself.
using Action = std::function<ExitStatus(Context&)>;

/// Declares one group of commands on `app`; the one the command line picks sets `chosen`.
using Setup = void (*)(CLI::App& app, Action& chosen);

/// A host path, as host_path() and the file system give them, for the user's terminal: the
/// board's code page 437 bytes converted, or on Windows the UTF-8 its names are read in.
std::string shown_host_path(const Cp437Codec& codec, const std::string& host);

/// "1 quote", "2 quotes".
std::string count_of(std::size_t count, const std::string& noun);

/// The whole file at `path`, refused unread when longer than `size_limit`.
std::string read_whole(FileSystem& files, const std::string& path, std::uint64_t size_limit);

/// The board's Quote.dat, whose host path goes to `path`; a missing one is a Failure.
std::string read_quote_file(FileSystem& files, std::string& path);

/// Quote.dat's records as stored (none when there is no file); a file that is not whole records
/// is refused, as rewriting it would move every byte after the break.
std::string whole_records(const std::string& path, std::optional<std::string> old);

/// The board file (Quote.ctl, Quote.dat, error.dat, the lock file, a temporary file) that a
/// write to `path` would replace or change, known by identity as board_file_at() knows it.
std::optional<std::string> board_file_named(FileSystem& files, const std::string& path);

/// Throws unless a file the tool makes for the user (a picture, an export) may go to `path`:
/// a path that names a file (output_path_refusal()), and never one of the board's files as
/// board_file_named() finds them, nor the bulletin.
void refuse_board_file(FileSystem& files, const std::string& path, const std::string& what);

}  // namespace bbsquote::tool
