/*
 * Reads the locale's character set and converts text between sets through iconv, whose descriptor
 * is closed on every way out of convert(). The input passes through a fixed buffer, piece by
 * piece, and gathers in *out, which on a failure holds what was converted before it.
 */
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <memory>
#include <type_traits>

#include "cp437_platform.h"
#include "failure.h"

namespace bbsquote::tool::platform {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

}  // namespace

std::string locale_charset() {
  const std::string codeset = nl_langinfo(CODESET);
  // The "C" locale names ASCII; a board's operator writes UTF-8 then.
  return codeset.empty() || codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

bool convert(const std::string& to, const std::string& from, std::string_view in, std::string* out,
             std::size_t* stopped) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw Failure("cannot convert from " + from + " to " + to);
  }
  std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> guard(cd);
  out->clear();
  char* input = const_cast<char*>(in.data());
  std::size_t input_left = in.size();
  char buffer[1024];
  while (input_left > 0) {
    char* output = buffer;
    std::size_t output_left = sizeof buffer;
    const std::size_t done = iconv(cd, &input, &input_left, &output, &output_left);
    out->append(buffer, static_cast<std::size_t>(output - buffer));
    // A full buffer (E2BIG) is no failure: iconv has moved input and input_left past what it took,
    // and the next pass goes on there. Other errors leave them at the bytes it stopped on.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      *stopped = in.size() - input_left;
      return false;
    }
  }
  // With no input, iconv writes what brings a stateful character set back to its first state.
  char* output = buffer;
  std::size_t output_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &output, &output_left);
  out->append(buffer, static_cast<std::size_t>(output - buffer));
  return true;
}

}  // namespace bbsquote::tool::platform
