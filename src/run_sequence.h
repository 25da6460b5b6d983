// One run of the generator: the straight pass from the first clear to the finish, and the steps
// it is made of, each taking values and handing on a value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board_files.h"
#include "clock.h"
#include "console.h"
#include "dos_path.h"
#include "failure.h"
#include "file_system.h"
#include "keyboard.h"
#include "quote_pool.h"

namespace bbsquote {

/// What the run works with: every effect goes through one of these.
struct Host {
  FileSystem& files;
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  /// Told of each failure the trap catches, and of each link that the presence test takes for a
  /// missing file, which the failure screen does not show: for a dry run that explains itself.
  std::function<void(const Failure&)> caught = nullptr;
};

/// What the run takes from the control file.
struct Settings {
  std::string display_name;
  std::string location;
  char bbs_type = ' ';
  std::string output_path;  ///< as the control file gives it, the default filled in
};

/// The names of the board's files (its two input files and its log) in the current directory,
/// found with one listing of it at most.
DosNames board_names(FileSystem& files);

/// The host paths of the board's two input files, each name looked up once for the whole run.
struct BoardPaths {
  std::string control;
  std::string quotes;
};
BoardPaths find_board_paths(DosNames& names);
BoardPaths find_board_paths(FileSystem& files);

/// Reads the control file.
Settings read_settings(FileSystem& files, const BoardPaths& board);

/// Sizes the pool and reads the quote a run seeded with `seed` chooses.
Quote choose_quote(FileSystem& files, const BoardPaths& board, std::uint32_t seed);

/// The bulletin for `quote`, in the codes of the board's package.
std::string compose(const Settings& settings, const Quote& quote);

/// Runs the generator once in the current directory and returns the exit status, always 0.
int run(Host& host);

}  // namespace bbsquote
