#include "required_files.h"

#include "failure.h"
#include "path_parts.h"

namespace bbsquote {
namespace {

// Removes the empty file `seen` at `path`, unless it may no longer be that file. Only the tool
// puts a new pool in place, by rename and under the board's lock: with the lock held, a name
// that still leads to the very file seen empty cannot be changed until it is removed. A lock
// someone holds means a rewrite may be under way, so the file is left as it is; so does a lock
// that cannot be had at all, and the file is as missing to the run either way.
void remove_if_unchanged(FileSystem& files, const std::string& path, const RegularFile& seen) {
  std::unique_ptr<BoardLock> lock;
  try {
    lock = files.try_lock_board(directory_of(path));
  } catch (const Failure&) {
    return;
  }
  if (!lock) return;
  const auto now = files.regular_file(path);
  if (now && now->size == 0 && now->same_file(seen)) files.remove(path);
}

}  // namespace

PresentFile present_removing_empty(FileSystem& files, const std::string& path,
                                   const std::function<void(const Failure&)>& refused,
                                   bool* there) {
  bool ignored = false;
  bool& found = there != nullptr ? *there : ignored;
  found = true;
  // The common case, a file with quotes, is one open that the read goes on with. Anything else
  // (nothing there, a refusal, an empty file) is told apart by the look below.
  try {
    auto file = files.open(path, OpenMode::read);
    if (const std::uint64_t size = file->size(); size > 0) return {std::move(file), size};
  } catch (const Failure&) {
  }
  std::optional<RegularFile> seen;
  try {
    seen = files.regular_file(path);
  } catch (const Failure&) {
    // A link someone else could have placed is no input of the board's: it is not there.
    const auto refusal = files.refused_link(path);
    if (!refusal) throw;
    if (refused) refused(Failure(*refusal));
    return {};
  }
  if (!seen) {
    found = false;
    return {};
  }
  if (seen->size == 0) {
    // A link to an empty file is the operator's to mend: removing it would lose where it led.
    if (!files.is_link(path)) remove_if_unchanged(files, path, *seen);
    return {};
  }
  auto file = files.open(path, OpenMode::read);
  const std::uint64_t size = file->size();
  return {std::move(file), size};
}

}  // namespace bbsquote
