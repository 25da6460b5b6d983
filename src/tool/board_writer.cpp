#include "board_writer.h"

#include "path_parts.h"
#include "record_file.h"

namespace bbsquote::tool {

void BoardWriter::rewrite(const std::string& path, std::uint64_t size_limit, const Rewrite& rewrite,
                          const Made& made) {
  std::string target = probe_.rewrite_target(path);
  auto lock = probe_.lock_board(directory_of(target));
  // A link changed while the lock was awaited: lock where it points now.
  for (std::string now; (now = probe_.rewrite_target(path)) != target;) {
    target = now;
    lock.reset();
    lock = probe_.lock_board(directory_of(target));
  }
  std::optional<std::string> old;
  if (const auto size = files_.regular_file_size(target)) {
    if (*size > size_limit) throw oversized_board_file(target, *size, size_limit);
    auto file = files_.open(target, OpenMode::read);
    old = read_bytes(*file, 0, static_cast<std::size_t>(*size));
    file->close();
  }
  const std::optional<std::string> content = rewrite(std::move(old));
  if (!content) return;
  // A pool is not made again by the next run, as a bulletin is: it must be on disk.
  try {
    files_.replace(target, *content,
                   {.keep_mode_and_owner = true, .flush_directory = true, .sweep_always = true});
  } catch (const Failure& failure) {
    if (!failure.change_made()) throw;
    throw Failure::after_change(failure.what_failed(),
                                made ? made() : "the change to " + target + " is made");
  }
}

}  // namespace bbsquote::tool
