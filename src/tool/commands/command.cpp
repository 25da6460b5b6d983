/*
 * Helpers the commands share: wording for paths and counts, whole reads of board files within a
 * limit, and a guard for files written at the user's request. The guard gathers the board's files
 * by name and host path, adds the bulletin where one can be worked out, and refuses a path that
 * reaches one of them.
 */
#include "command.h"

#include "board_files.h"
#include "board_lock.h"
#include "board_writer.h"
#include "byte_strings.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "output_path.h"
#include "quote_pool.h"
#include "record_file.h"

namespace bbsquote::tool {

std::string shown_host_path(const Cp437Codec& codec, const std::string& host) {
#ifdef _WIN32
  return codec.printable(host);
#else
  return codec.from_cp437_lossy(host);
#endif
}

std::string count_of(std::size_t count, const std::string& noun) {
  // Only a count of 1 drops the s, so 0 gives "0 quotes"; the noun must be one whose plural just
  // adds an s.
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string read_whole(FileSystem& files, const std::string& path, std::uint64_t size_limit) {
  auto file = files.open(path, OpenMode::read);
  const std::uint64_t size = file->size();
  // The limit is applied to the size the open file reports, before a buffer of that size is
  // filled.
  if (size > size_limit) throw oversized_board_file(path, size, size_limit);
  std::string content = read_bytes(*file, 0, static_cast<std::size_t>(size));
  file->close();
  return content;
}

std::string read_quote_file(FileSystem& files, std::string& path) {
  path = find_dos_name(files, kQuoteFileName);
  // A path that is not a regular file counts as missing too, and is refused before it is opened.
  if (!files.regular_file_size(path)) throw Failure(path + ": No such file or directory");
  return read_whole(files, path, kLongestQuoteFile);
}

std::string whole_records(const std::string& path, std::optional<std::string> old) {
  if (!old) return {};
  if (old->size() % kQuoteRecordSize != 0) {
    throw Failure(path + ": " + std::to_string(old->size()) +
                  " bytes is not a whole number of 64-byte records (see bbsquote-tool check)");
  }
  // old is this function's own parameter, so its content can be moved out; returning *old plainly
  // would copy the whole file.
  return std::move(*old);
}

namespace {

// The board's files as found, each by what it is and its host path.
std::vector<std::pair<std::string, std::string>> board_files(FileSystem& files) {
  std::vector<std::pair<std::string, std::string>> board;
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    board.emplace_back(std::string(name), find_dos_name(files, name));
  }
  board.emplace_back(std::string(kBoardLockName), board_lock_path("."));
  return board;
}

}  // namespace

std::optional<std::string> board_file_named(FileSystem& files, const std::string& path) {
  return board_file_at(files, path, board_files(files));
}

void refuse_board_file(FileSystem& files, const std::string& path, const std::string& what) {
  // The form of the path is judged first, before the board's files are looked up.
  if (const std::string refusal = output_path_refusal(path, PathForm::host, kHostNameRules);
      !refusal.empty()) {
    throw Failure(refusal + "; " + what + " is not written there");
  }
  auto board = board_files(files);
  try {
    // Relies on board_files() listing the control file first. If reading it or resolving its
    // output path throws, the bulletin is left out but the other files are still guarded.
    const std::string output = effective_output_path(read_control_file(files, board[0].second));
    board.emplace_back("bulletin", host_path(files, output));
  } catch (const Failure&) {
    // No bulletin to keep apart from.
  }
  if (auto name = board_file_at(files, path, board)) {
    throw Failure(path + " is the board's " + *name + "; " + what + " is not written over it");
  }
}

}  // namespace bbsquote::tool
