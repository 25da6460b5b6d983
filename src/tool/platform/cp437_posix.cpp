#include <iconv.h>
#include <langinfo.h>
#include <uninorm.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include "cp437_platform.h"
#include "failure.h"

namespace bbsquote::tool::platform {
namespace {

// One converter per direction for the life of the program: a preview converts a bulletin in
// many short runs of glyphs.
class Converters {
 public:
  ~Converters() {
    for (const auto& [names, cd] : open_) iconv_close(cd);
  }
  iconv_t get(const std::string& to, const std::string& from) {
    const auto found = open_.find({to, from});
    if (found != open_.end()) {
      iconv(found->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return found->second;
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw Failure("cannot convert from " + from + " to " + to +
                    " (iconv -l lists the encodings this system knows)");
    }
    open_.emplace(std::pair{to, from}, cd);
    return cd;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

}  // namespace

std::string locale_charset() {
  const std::string codeset = nl_langinfo(CODESET);
  // The "C" locale names ASCII; a board's operator writes UTF-8 then.
  return codeset.empty() || codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

bool convert(const std::string& to, const std::string& from, std::string_view in, std::string* out,
             std::size_t* stopped, bool substitute) {
  static Converters converters;
  // The locale's own stand-in for a glyph it lacks, where it has one; "?" where it has none.
  iconv_t cd = converters.get(substitute ? to + "//TRANSLIT" : to, from);
  out->clear();
  char* input = const_cast<char*>(in.data());
  std::size_t input_left = in.size();
  char buffer[1024];
  while (input_left > 0) {
    char* output = buffer;
    std::size_t output_left = sizeof buffer;
    const std::size_t done = iconv(cd, &input, &input_left, &output, &output_left);
    out->append(buffer, static_cast<std::size_t>(output - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      if (!substitute) {
        *stopped = in.size() - input_left;
        return false;
      }
      *out += '?';
      ++input;
      --input_left;
    }
  }
  char* output = buffer;
  std::size_t output_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &output, &output_left);
  out->append(buffer, static_cast<std::size_t>(output - buffer));
  return true;
}

std::u32string decompose(char32_t code) {
  const auto in = static_cast<std::uint32_t>(code);
  std::uint32_t buffer[32];
  std::size_t length = std::size(buffer);
  std::uint32_t* out = u32_normalize(UNINORM_NFKD, &in, 1, buffer, &length);
  if (out == nullptr) return std::u32string(1, code);
  std::u32string decomposed(out, out + length);
  if (out != buffer) std::free(out);
  return decomposed;
}

}  // namespace bbsquote::tool::platform
