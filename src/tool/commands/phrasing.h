// How the commands word what they tell the user: a count, a host path, a list of problems.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cp437.h"
#include "finding_summary.h"

namespace bbsquote::tool {

/// "1 quote", "2 quotes".
std::string count_of(std::size_t count, const std::string& noun);

/// A host path, as host_path() and the file system give them, for the user's terminal: the
/// board's code page 437 bytes converted, or on Windows the UTF-8 its names are read in.
std::string shown_host_path(const Cp437Codec& codec, const std::string& host);

/// `lines`, the first kProblemsShown of them and the rest as a count (or, with `all`, every
/// one), each on a line of its own behind `prefix` and made printable.
std::string listing(const Cp437Codec& codec, const std::vector<std::string>& lines,
                    const std::string& prefix, bool all = false);

/// `lines` as listing() gives them when there are kProblemsShown or fewer, or with `all`; more
/// are summed up by reason (summarize_findings()), and the last line says how to name each.
std::string summary_listing(const Cp437Codec& codec, const std::vector<std::string>& lines,
                            const std::string& prefix, bool all);

}  // namespace bbsquote::tool
