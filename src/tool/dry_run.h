// The generator's own run over a board, as check makes it: reads go to the real files; every
// write, removal and replace is answered from the probes a real run would meet (kinds of file,
// rights) and recorded, not done; the screen and the keyboard record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "file_probe.h"
#include "file_system.h"

namespace bbsquote::tool {

/// What the run did.
struct DryRun {
  std::optional<std::string> bulletin;    ///< the host path it replaced with a bulletin
  std::optional<std::string> screen;      ///< the file its failure screen named
  std::optional<std::string> diagnostic;  ///< the one-line diagnostic it ended with
  std::optional<std::string> cause;       ///< what failed, where the failure screen hides it
  std::vector<std::string> removed;       ///< the files it removed
  std::vector<std::string> logged;        ///< the files it wrote a log line to
  int quote = 0;                          ///< the quote's number, with a bulletin
  int pool = 0;                           ///< the pool it was chosen from
  bool failing = false;                   ///< the failure screen was shown
};

/// Runs the generator once over the board in the current directory without changing it.
DryRun dry_run(FileSystem& files, FileProbe& probe, Clock& clock);

}  // namespace bbsquote::tool
