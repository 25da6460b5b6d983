// What the tool's process takes from its host where Windows and POSIX differ: its arguments,
// its standard streams, the board's directory and the text files a user names.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "read_chunk.h"

namespace bbsquote::tool {

/// The command line as UTF-8 on Windows, which hands a narrow main() its ANSI code page; argv's
/// bytes elsewhere.
std::vector<std::string> command_line_arguments(int argc, char** argv);

/// Standard input and output carry bytes as they are (a bulletin's CR LF must not become CR CR
/// LF), and the console shows UTF-8: on Windows; nothing elsewhere.
void prepare_standard_streams();

/// Makes `path` the current directory; on POSIX walked under the link rule, so that a link
/// someone else put on the way cannot send a run as root to another board. A Failure says why
/// it cannot.
void change_directory(const std::string& path);

/// The file a user named, opened with std::fopen's `mode`, its name read as the system reads
/// names: on Windows through the wide calls, whatever letters it holds.
std::FILE* open_named(const std::string& path, const char* mode);

/// A text file to import ("-" is standard input), read a chunk at a time: a source can be any
/// size, and any kind of file that reads (a pipe, a terminal).
ReadChunk open_text(const std::string& source);

}  // namespace bbsquote::tool
