// What an import reads: each file named on its command line, and the quote files of each
// directory named there, each file once however many paths reach it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "quote_import.h"

namespace bbsquote::tool {

/// A file to read: named on the command line, or found in a directory that was.
struct Source {
  std::string path;
  bool named = true;
};

struct Sources {
  std::vector<Source> files;          ///< in the order named, a directory's by name
  std::vector<std::string> skipped;   ///< each "PATH: why", for the user
  std::vector<std::string> problems;  ///< each named directory that holds no file to read
};

/// The files that `names` ("-" is standard input) stand for. A directory stands for the files in
/// it in byte order of their names, and with `recursive` for those of its subdirectories too;
/// what it holds that is hidden (its name starts with "."), not a regular file, or a
/// subdirectory without `recursive`, is skipped. A file or directory reached a second time, as the
/// probe's identity() tells, is skipped. A named directory that holds no regular file is a problem.
/// A named path that is nothing is left to the reading to report.
Sources find_sources(FileSystem& files, FileProbe& probe, const std::vector<std::string>& names,
                     bool recursive);

/// What the first bytes of a file say it is.
enum class Content {
  text,
  fortune_index,  ///< the binary index that strfile keeps beside a fortune file
  binary,         ///< a NUL byte: no text in an encoding that keeps ASCII as it is
};

/// The first bytes of a file read at most; enough for every test of content below.
inline constexpr std::size_t kContentHead = 4096;

/// What `head`, the first bytes of a file (all of a shorter one), says it is; a text in
/// `encoding` that spells ASCII in more than one byte (UTF-16, UTF-32) is text, NUL bytes or
/// not.
Content content_of(std::string_view head, const std::string& encoding);

/// Adds the quotes of every source to `into`, read in `encoding` with `options` as
/// gather_from_text() reads a file, and the problems of `sources`. A source that is not text is a
/// problem when it was named, and is skipped, added to sources.skipped, when a directory held it.
void gather_from_sources(Context& context, Sources& sources, const std::string& encoding,
                         Gathered& into, const ImportOptions& options = {});

}  // namespace bbsquote::tool
