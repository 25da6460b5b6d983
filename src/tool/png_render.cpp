#include "png_render.h"

#include <ansilove.h>
#include <dlfcn.h>

#include <vector>

#include "failure.h"

namespace bbsquote::tool {
namespace {

#define BBSQUOTE_TEXT(x) #x
#define BBSQUOTE_NUMBER(x) BBSQUOTE_TEXT(x)
constexpr const char* kSoname = "libansilove.so." BBSQUOTE_NUMBER(ANSILOVE_VERSION_MAJOR);
constexpr const char* kPackage = "libansilove" BBSQUOTE_NUMBER(ANSILOVE_VERSION_MAJOR);
#undef BBSQUOTE_NUMBER
#undef BBSQUOTE_TEXT

// The library's functions, found when a picture is first asked for: linked in, it and libgd's
// fifty libraries would be loaded before every command, PNG or not.
struct Ansilove {
  decltype(&ansilove_init) init;
  decltype(&ansilove_ansi) ansi;
  decltype(&ansilove_error) error;
  decltype(&ansilove_clean) clean;
};

template <typename Function>
void find(void* library, const char* name, Function& function) {
  void* address = dlsym(library, name);
  if (address == nullptr) {
    throw Failure(std::string("PNG previews need ") + kPackage + ": " + dlerror());
  }
  function = reinterpret_cast<Function>(address);
}

Ansilove load(const char* soname) {
  // Kept open for the run: the process ends soon after its picture.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw Failure(std::string("PNG previews need ") + kPackage + ": " + dlerror());
  }
  Ansilove functions{};
  find(library, "ansilove_init", functions.init);
  find(library, "ansilove_ansi", functions.ansi);
  find(library, "ansilove_error", functions.error);
  find(library, "ansilove_clean", functions.clean);
  return functions;
}

}  // namespace

void require_ansilove(const char* soname) {
  load(soname);
}

std::string render_png(std::string_view ansi) {
  static const Ansilove library = load(kSoname);
  std::vector<std::uint8_t> input(ansi.begin(), ansi.end());
  ansilove_ctx ctx{};
  ansilove_options options{};
  if (library.init(&ctx, &options) != 0) throw Failure("cannot start the ANSI renderer");
  // ansilove_init resets the options, so they are set after it.
  options.font = ANSILOVE_FONT_CP437;
  options.columns = 80;
  options.bits = 8;
  ctx.buffer = input.data();
  ctx.length = input.size();
  const int status = library.ansi(&ctx, &options);
  std::string png;
  if (status == 0 && ctx.png.buffer != nullptr && ctx.png.length > 0) {
    png.assign(reinterpret_cast<const char*>(ctx.png.buffer),
               static_cast<std::size_t>(ctx.png.length));
  }
  const std::string reason = status != 0 ? library.error(&ctx) : "";
  ctx.buffer = nullptr;  // ours, not the library's to unmap
  ctx.length = 0;
  library.clean(&ctx);
  if (png.empty()) {
    throw Failure("cannot render the bulletin: " + (reason.empty() ? "nothing to draw" : reason));
  }
  return png;
}

}  // namespace bbsquote::tool
