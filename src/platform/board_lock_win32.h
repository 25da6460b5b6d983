// The board's lock on Windows: the same lock file and byte range as on POSIX systems, through
// LockFileEx, for both programs.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "board_lock.h"

namespace bbsquote {

/// One try for the exclusive lock on the lock range of `handle` (open for reading or writing);
/// false when another process holds it. Any other error is a Failure naming `path`.
bool try_lock_range(HANDLE handle, const std::string& path);

/// Lets go of the lock try_lock_range() took.
void unlock_range(HANDLE handle);

/// The board's lock in `directory` if nobody holds it now, nullptr when somebody does (or the
/// lock file is held open by a program that shares it with nobody, or is going away). A place
/// where no lock can ever be made, found from the attributes there (a directory or a read-only
/// file at the lock file's name, a directory that lets no new file in), is a Failure.
std::unique_ptr<BoardLock> try_lock_board_win32(const std::string& directory);

}  // namespace bbsquote
