/*
 * Keeps files made for the user from landing on the board's own. Both entry points list the
 * board's files as found on disk and let board_file_at() decide whether the path reaches one.
 * refuse_board_file() first turns away a path that cannot name a file, then adds the bulletin to
 * that list when the control file yields a usable output path.
 */
#include "board_guard.h"

#include <vector>

#include "board_files.h"
#include "board_lock.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "output_path.h"

namespace bbsquote::tool {

namespace {

// The board's files as found, each by what it is and its host path.
std::vector<BoardFile> board_files(FileSystem& files) {
  std::vector<BoardFile> board;
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    board.push_back({std::string(name), find_dos_name(files, name)});
  }
  board.push_back({std::string(kBoardLockName), board_lock_path("."), std::nullopt, false});
  return board;
}

}  // namespace

std::optional<std::string> board_file_named(FileSystem& files, const std::string& path) {
  return board_file_at(files, path, board_files(files));
}

void refuse_board_file(FileSystem& files, const std::string& path, const std::string& what) {
  if (const std::string refusal = output_path_refusal(path, PathForm::host, kHostNameRules);
      !refusal.empty()) {
    throw Failure(refusal + "; " + what + " is not written there");
  }
  auto board = board_files(files);
  try {
    // board[0] is the control file because kControlFileName comes first in board_files();
    // reordering that list would read the wrong file here.
    const std::string output = effective_output_path(read_control_file(files, board[0].path));
    board.push_back({"bulletin", host_path(files, output)});
  } catch (const Failure&) {
    // No bulletin to keep apart from.
  }
  if (auto name = board_file_at(files, path, board)) {
    throw Failure(path + " is the board's " + *name + "; " + what + " is not written over it");
  }
}

}  // namespace bbsquote::tool
