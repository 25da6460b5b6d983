// A source of bytes read a piece at a time: a file, standard input, an editor's file.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace bbsquote::tool {

/// Reads up to buffer.size() bytes; returns how many, 0 at the end. A read error is a Failure.
using ReadChunk = std::function<std::size_t(std::span<char> buffer)>;

}  // namespace bbsquote::tool
