// The board's files as the commands read them: whole, within a limit, as whole records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "file_system.h"

namespace bbsquote::tool {

/// The whole file at `path`, refused unread when longer than `size_limit`.
std::string read_whole(FileSystem& files, const std::string& path, std::uint64_t size_limit);

/// The board's Quote.dat, whose host path goes to `path`; a missing one is a Failure.
std::string read_quote_file(FileSystem& files, std::string& path);

/// Quote.dat's records as stored (none when there is no file); a file that is not whole records
/// is refused, as rewriting it would move every byte after the break.
std::string whole_records(const std::string& path, std::optional<std::string> old);

}  // namespace bbsquote::tool
