// The one rule, for both programs, for following symbolic links on the way to a file they read
// or write, and the directory such an open works in, opened once (or the current one, which the
// process holds): a directory renamed on the path after the walk no longer moves the open
// elsewhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "descriptor_posix.h"

namespace bbsquote {

/// What becomes of a symbolic link as the last part of a path.
enum class LastLink {
  keep,    ///< it is the entry itself: a replace puts a file in its place
  follow,  ///< it is followed where the rule allows, and is a Failure elsewhere
};

/// Where a write to a path goes.
struct WriteTarget {
  Descriptor directory;        ///< the directory that holds the entry, open to be searched only, or
                               ///< AT_FDCWD for the current one
  std::string path;            ///< the entry as walked (links followed), for messages and callers
  std::string directory_path;  ///< the directory as walked; "." for the current one
  std::string name;            ///< the entry's name in `directory`
  /// What the entry itself is (a link there not followed), when there is one.
  std::optional<struct stat> entry;
  bool through_link = false;  ///< the last part was a link, followed
  /// The entry is a link, kept, that someone other than the user and root could have placed.
  bool placed_by_others = false;
  /// The directories on the way whose entries users other than this one and root can change.
  std::vector<std::string> shared;
  /// For a read, the entry already open to read when it was no link (`entry` is then its
  /// status): opening it is how the walk looks at it.
  Descriptor opened;
};

/// Walks `path` a part at a time from the root or the current directory. A symbolic link is
/// followed only where no one but the running user and root could have placed it: it is theirs,
/// and the directory holding it lets no one else change it (a sticky directory protects only the
/// entries of its owner, root and the running user). Any other link on the way is a Failure.
/// A link on /proc that names no path (a pipe, a socket) is kept as the entry, for the kernel
/// to follow when it is opened. A missing last part is no failure: it is a new name.
/// What a write's walk is for, which decides what it costs.
enum class WriteUse {
  probe,  ///< a look before any write: WriteTarget::shared filled
  write,  ///< the write itself (an open, a removal, a temporary file and its rename)
};
WriteTarget open_write_target(const std::string& path, LastLink last,
                              WriteUse use = WriteUse::probe);

/// open_write_target() for a file to be read, its last link followed under the same rule and a
/// refusal saying the link is not read through; nullopt when the file, or a directory on the
/// way, is missing. A last part that is no link is opened to read as it is looked at
/// (WriteTarget::opened).
std::optional<WriteTarget> open_read_target(const std::string& path);

/// Where a write to `path` goes when the link `kept` found there (open_write_target() with
/// LastLink::keep) is one only the user and root could have placed, to follow: the regular file
/// it leads to, walked to under the rule. nullopt when `kept` is no such link (no link, or one
/// someone else could have placed). Such a link that leads to anything else (a device, a FIFO,
/// a directory, nothing, a link the walk cannot resolve) is a Failure: it is not the
/// operator's name for a file to replace.
std::optional<WriteTarget> own_link_to_file(const std::string& path, const WriteTarget& kept);

/// The refusal open_read_target() meets on `path`'s links, in its words, if it meets one.
std::optional<std::string> read_link_refusal(const std::string& path);

/// The directory at `path`, walked under the same rule, open to be searched only.
Descriptor open_walked_directory(const std::string& path);

}  // namespace bbsquote
