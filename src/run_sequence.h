// One run of the generator: the straight pass from the first clear to the finish, and the steps
// it is made of, each taking values and handing on a value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

/// What a run did and why, as its host is told at the end: its screen shows less.
struct RunOutcome {
  std::optional<std::string> output;      ///< the bulletin's host path, once the run knows it
  std::optional<std::string> bulletin;    ///< the host path it replaced with a bulletin
  int quote = 0;                          ///< the quote's number, with a bulletin
  int pool = 0;                           ///< the pool it was chosen from
  std::optional<std::string> screen;      ///< the file its failure screen named
  std::optional<std::string> cause;       ///< the failure behind the screen, which it does not show
  std::optional<std::string> diagnostic;  ///< the one-line diagnostic it ended with
};

/// What the run works with: every effect goes through one of these.
struct Host {
  FileSystem& files;
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  /// Told once, at the end of the run, what it did: for a host that reports or explains it.
  std::function<void(const RunOutcome&)> report = nullptr;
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
