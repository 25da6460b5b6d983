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
#include "exit_status.h"
#include "file_probe.h"
#include "file_system.h"
#include "read_chunk.h"

namespace CLI {
class App;
}

namespace bbsquote::tool {

class Editor;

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

}  // namespace bbsquote::tool
