// The generator's own run over a board, as check makes it: reads go to the real files; every
// write, removal and replace is answered from the probes a real run would meet (kinds of file,
// rights) and recorded, not done; the screen and the keyboard record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "console.h"
#include "file_probe.h"
#include "file_system.h"
#include "keyboard.h"
#include "run_sequence.h"

namespace bbsquote::tool {

/// What the run did, as it tells its host, and what it changed in thought.
struct DryRun {
  RunOutcome outcome;                ///< its cause the first refusal, where one came first
  std::vector<std::string> removed;  ///< the files it removed
  std::vector<std::string> logged;   ///< the files it wrote a log line to, links followed
  std::optional<std::string>
      replaced;  ///< the file the bulletin takes the place of, links followed
};

/// A screen that shows nothing: for a run that tells its host what it did through its outcome.
class NoScreen final : public Console {
 public:
  void clear() override {}
  void move_to(int, int) override {}
  void set_colour(int, int) override {}
  void write_line(std::string_view) override {}
  void report(std::string_view) override {}
};

/// A keyboard whose every wait ends at once, unpressed: for a run that no one watches.
class NoWait final : public Keyboard {
 public:
  bool wait_for_key(std::chrono::milliseconds) override { return false; }
};

/// Runs the generator once over the board in the current directory without changing it.
DryRun dry_run(FileSystem& files, FileProbe& probe, Clock& clock);

/// What the run's failure path would do with the board's log: the file its line would go to,
/// links followed, or the diagnostic the run would end in instead.
struct DryFailure {
  std::optional<std::string> logged;
  std::optional<std::string> diagnostic;
};

/// Runs the generator's failure path once over the board in the current directory without
/// changing it, its wait and the log lock's ending at once.
DryFailure dry_fail(FileSystem& files, FileProbe& probe);

}  // namespace bbsquote::tool
