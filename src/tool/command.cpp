#include "command.h"

#include <filesystem>

#include "board_files.h"
#include "board_writer.h"
#include "byte_strings.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "quote_pool.h"
#include "record_file.h"
#ifdef _WIN32
#include "wide_path_win32.h"
#endif

namespace bbsquote::tool {

namespace {

// A host path for the standard library: on Windows it is UTF-8, which the library would read in
// the ANSI code page.
std::filesystem::path library_path(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(wide_path(path));
#else
  return std::filesystem::path(path);
#endif
}

// The last name of `path` as UTF-8 (on Windows; elsewhere its bytes), which any letter converts to.
std::string utf8_name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::string shown_host_path(const Cp437Codec& codec, const std::string& host) {
#ifdef _WIN32
  return codec.printable(host);
#else
  return codec.from_cp437_lossy(host);
#endif
}

std::string count_of(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string read_whole(FileSystem& files, const std::string& path, std::uint64_t size_limit) {
  auto file = files.open(path, OpenMode::read);
  const std::uint64_t size = file->size();
  if (size > size_limit) throw oversized_board_file(path, size, size_limit);
  std::string content = read_bytes(*file, 0, static_cast<std::size_t>(size));
  file->close();
  return content;
}

std::string read_quote_file(FileSystem& files, std::string& path) {
  path = find_dos_name(files, kQuoteFileName);
  if (!files.regular_file_size(path)) throw Failure(path + ": No such file or directory");
  return read_whole(files, path, kLongestQuoteFile);
}

std::string whole_records(const std::string& path, std::optional<std::string> old) {
  if (!old) return {};
  if (old->size() % kQuoteRecordSize != 0) {
    throw Failure(path + ": " + std::to_string(old->size()) +
                  " bytes is not a whole number of 64-byte records (see bbsquote-tool check)");
  }
  return std::move(*old);
}

void refuse_board_file(FileSystem& files, const std::string& path, const std::string& what) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // weakly_canonical leaves a relative path that names nothing relative.
  const auto canonical = [&](const std::string& p) {
    return fs::weakly_canonical(fs::absolute(library_path(p), ignored), ignored);
  };
  const fs::path target = canonical(path);
  std::vector<std::pair<std::string, std::string>> board;  // what it is, its host path
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    board.emplace_back(std::string(name), find_dos_name(files, name));
  }
  try {
    const std::string output = effective_output_path(read_control_file(files, board[0].second));
    board.emplace_back("bulletin", host_path(files, output));
  } catch (const Failure&) {
    // No bulletin to keep apart from.
  }
  const bool in_board = target.parent_path() == canonical(".");
  for (const auto& [name, host] : board) {
    if (target == canonical(host) ||
        (in_board && name != "bulletin" && equal_ignoring_ascii_case(utf8_name(target), name))) {
      throw Failure(path + " is the board's " + name + "; " + what + " is not written over it");
    }
  }
}

}  // namespace bbsquote::tool
