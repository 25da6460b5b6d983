// One run of the generator: the straight pass from the first clear to the finish.
#pragma once

#include <string>

#include "board_files.h"
#include "clock.h"
#include "console.h"
#include "control_file.h"
#include "file_system.h"
#include "keyboard.h"

namespace bbsquote {

/// What the run works with: every effect goes through one of these.
struct Host {
  FileSystem& files;
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
};

/// The values the run's steps fill in, in the order they are set.
struct RunState {
  std::string tested_file_name;
  ControlRecord control;
  std::string display_name;
  std::string location;
  char bbs_type = ' ';
  std::string output_path;  ///< as the control file gives it
  int pool_size = 0;
  int quote_number = 0;
  std::string quote_text;
  std::string bulletin;
};

/// Reads the control file and fills in the values derived from it.
void read_settings(FileSystem& files, RunState& state);

/// Sizes the pool and reads the quote numbered `quote_number`, or, when that is 0, one chosen
/// from `seed` as a run chooses it.
void choose_quote(FileSystem& files, std::uint32_t seed, RunState& state, int quote_number = 0);

/// Composes the bulletin from what `state` holds.
void compose(RunState& state);

/// Runs the generator once in the current directory and returns the exit status, always 0.
/// `state` is left as the run filled it in.
int run(Host& host, RunState& state);

}  // namespace bbsquote
