// Any old error.dat and any line, on disk: after the append the file is the old bytes up to the
// first end-of-text mark (0x1A) among their last 128, or all of them, then the line and CR LF,
// then the old bytes beyond the line's end.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "failure.h"
#include "failure_screen.h"
#include "testing/temp_dir.h"

namespace {

const bbsquote::testing::TempDir scratch;

std::string expected_log(const std::string& old, std::string_view line) {
  const std::size_t tail = old.size() - std::min<std::size_t>(old.size(), 128);
  const std::size_t at = std::min(old.find('\x1A', tail), old.size());
  const std::string entry = std::string(line) + "\r\n";
  return old.substr(0, at) + entry + old.substr(std::min(at + entry.size(), old.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto files = bbsquote::make_system_file_system();
  if (size == 0) return 0;
  // The first byte: the line's length, and whether error.dat is missing rather than empty.
  const std::size_t length = std::min<std::size_t>(data[0] & 0x7F, size - 1);
  const bool missing = (data[0] & 0x80) != 0 && size - 1 == length;
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, length);
  const std::string old(reinterpret_cast<const char*>(data) + 1 + length, size - 1 - length);

  const std::filesystem::path log = scratch / "error.dat";
  std::filesystem::remove(log);
  if (!missing) std::ofstream(log, std::ios::binary).write(old.data(), std::ssize(old));
  try {
    bbsquote::append_log_line(*bbsquote::open_log(*files, log.string()), line);
  } catch (const bbsquote::Failure&) {
    std::abort();
  }
  std::ifstream in(log, std::ios::binary);
  const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (now != expected_log(old, line)) std::abort();
  // Nothing else left beside it.
  if (std::distance(std::filesystem::directory_iterator(scratch.path()), {}) != 1) std::abort();
  return 0;
}
