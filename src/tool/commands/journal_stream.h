// Whether a standard stream is the systemd journal, which reads a priority at a line's start.
#pragma once

namespace bbsquote::tool {

/// True when descriptor `fd` is the stream JOURNAL_STREAM names (its device and inode): the
/// variable is inherited, so each stream is asked on its own.
bool is_journal_stream(int fd);

}  // namespace bbsquote::tool
