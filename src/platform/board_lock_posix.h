// The board's lock on POSIX systems: the lock file and the byte-range lock, for both programs.
#pragma once

#include <memory>
#include <string>

#include "board_lock.h"

namespace bbsquote {

/// One try for the exclusive lock on the lock range of `fd` (open for writing), held until the
/// descriptor is closed; false when another process holds it. An open-file-description lock
/// where the kernel has them, else a record lock of the process. A file system that offers no
/// locks is a Failure naming `path`.
bool try_lock_range(int fd, const std::string& path);

/// The board's lock in `directory` if nobody holds it now, nullptr when somebody does. The lock
/// file is made when missing, with the directory's owner and group where the process may give
/// them, mode 0660; a link or anything but a regular file in its place, or a lock file the
/// process may not open for writing, is a Failure that says so.
std::unique_ptr<BoardLock> try_lock_board_posix(const std::string& directory);

}  // namespace bbsquote
