/*
 * Uses arguments, streams and paths as the system gives them; change_directory opens the directory
 * first and moves to that descriptor, so no second path lookup can lead elsewhere.
 */
#include <unistd.h>

#include <cerrno>

#include "failure.h"
#include "link_rule_posix.h"
#include "tool_host.h"

namespace bbsquote::tool {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

void prepare_standard_streams() {}

void change_directory(const std::string& path) {
  const Descriptor board = open_walked_directory(path);
  if (::fchdir(board.get()) != 0) throw system_failure(path, errno);
}

std::FILE* open_named(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace bbsquote::tool
