/*
 * Opens a named text file or standard input as a function that reads it in chunks.
 */
#include "tool_host.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "failure.h"
#include "quote_import.h"

namespace bbsquote::tool {

ReadChunk open_text(const std::string& source) {
  const bool standard_input = source == "-";
  const std::string name = source_name(source);
  std::FILE* in = standard_input ? stdin : open_named(source, "rb");
  if (in == nullptr) throw system_failure(name, errno);
  // Copies of the returned function share the stream and its position; the last one gone closes
  // it, except for stdin.
  std::shared_ptr<std::FILE> closer(in, [standard_input](std::FILE* f) {
    if (!standard_input) std::fclose(f);
  });
  return [closer, name](std::span<char> buffer) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), closer.get());
    // Bytes read before an error are returned first.
    if (n == 0 && std::ferror(closer.get())) throw system_failure(name, errno);
    return n;
  };
}

}  // namespace bbsquote::tool
