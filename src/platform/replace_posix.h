// The replace of a file already walked to, for a rewrite that read the file it replaces from
// the same directory.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "link_rule_posix.h"
#include "replace.h"

namespace bbsquote {

/// replace_file()'s work in `target`'s directory, where the entry is a regular file or none;
/// `path` names it in messages. With `expected`, the file read for the rewrite, the rename puts
/// the new file in place only while the entry is still that file, and it gives the new file its
/// mode and owner where the options keep them.
void replace_in(const WriteTarget& target, const std::string& path, std::string_view content,
                const ReplaceOptions& options, const struct stat* expected = nullptr);

}  // namespace bbsquote
