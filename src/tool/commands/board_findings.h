// What check finds beyond its verdict: the warnings and notes about a board that a run may still
// use, each as lines of check's report ("note  …", "warn  …").
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "command.h"
#include "control_file.h"
#include "cp437.h"
#include "file_probe.h"
#include "file_system.h"
#include "run_sequence.h"

namespace bbsquote::tool {

/// Several spellings of a board file, locks that other machines may not see, and a board
/// directory too long to start bbsquote.exe in.
void warn_of_the_board(FileSystem& files, FileProbe& probe, const Cp437Codec& codec,
                       std::ostream& out);

/// A control byte in a field or quote (a file made by hand, or with --raw) moves the rest of the
/// bulletin about, and UTF-8 stored as its bytes (--raw over a UTF-8 file) shows as other glyphs;
/// each is a warning.
void warn_of_stored_bytes(FileSystem& files, const std::string& quote_path,
                          const ControlRecord& control, std::ostream& out);

/// What a partial last record of a quote file of `size` bytes and `pool` quotes shows.
void note_partial_record(const std::string& quotes, std::uint64_t size, int pool,
                         std::ostream& out);

/// Whether the file system of `directory` has room for what a run writes there (`what`): the
/// FAIL line where it has none, and any warning on the way.
std::optional<std::string> find_no_space(FileProbe& probe, const std::string& directory,
                                         const std::string& what, std::ostream& out);

/// Who else could change where the bulletin at host path `host` goes, and what killed writes
/// left on its way.
void warn_of_the_way(Context& context, const BoardPaths& board, const std::string& host,
                     std::ostream& out);

/// What error.dat holds, and what a failed run would make of it: the run's own failure path,
/// over the board without changing it.
void describe_log(FileSystem& files, FileProbe& probe, const Cp437Codec& codec, std::ostream& out);

}  // namespace bbsquote::tool
