// Reading the kernel's mount table (/proc/self/mountinfo) for what it says of locks: whether the
// file system a file is on may keep its locks on this machine alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bbsquote::tool {

/// Of the mount table `mountinfo` (in /proc/self/mountinfo's form), the file system on device
/// `major`:`minor`, when its locks may be granted on this machine alone: a FUSE file system
/// (sshfs grants every lock locally), NFS mounted with local_lock=all or =posix, SMB mounted
/// with nobrl. Named in a few words, with its type and source; nothing for any other.
std::optional<std::string> local_lock_mount(std::string_view mountinfo, unsigned major,
                                            unsigned minor);

}  // namespace bbsquote::tool
