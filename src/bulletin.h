// The bulletin: the figure, the quote and its frame as one byte string, and the file it goes to.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "file_system.h"

namespace bbsquote {

inline constexpr std::size_t kBulletinRows = 22;

/// The fixed text of each row, before its variable part (rows 1, 3, 4, 10) where it has one.
extern const std::array<std::string_view, kBulletinRows> kBulletinRowTexts;

/// The bulletin: `clear_code`, rows 1 to 21 each ended by CR LF, row 22 followed by `pause_code`,
/// then `clear_code` again. Trailing blanks of the quote, the name and the location are removed;
/// every other byte is carried unchanged.
std::string compose_bulletin(int quote_number, std::string_view quote_text,
                             std::string_view display_name, std::string_view location,
                             std::string_view clear_code, std::string_view pause_code);

/// Replaces the file at host path `path` with `bulletin` and one CR LF. An existing file that
/// could not be opened to write (read-only, a FIFO or a device) fails before anything is
/// replaced; the old file stays whole on every failure, and a missing one stays missing. A
/// symbolic link at `path` is followed only where it is the operator's own, to a regular file;
/// any other is replaced.
void write_bulletin(FileSystem& files, const std::string& path, std::string_view bulletin);

}  // namespace bbsquote
