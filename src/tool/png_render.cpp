#include "png_render.h"

#include <ansilove.h>

#include <vector>

#include "failure.h"

namespace bbsquote::tool {

std::string render_png(std::string_view ansi) {
  std::vector<std::uint8_t> input(ansi.begin(), ansi.end());
  ansilove_ctx ctx{};
  ansilove_options options{};
  if (ansilove_init(&ctx, &options) != 0) throw Failure("cannot start the ANSI renderer");
  // ansilove_init resets the options, so they are set after it.
  options.font = ANSILOVE_FONT_CP437;
  options.columns = 80;
  options.bits = 8;
  ctx.buffer = input.data();
  ctx.length = input.size();
  const int status = ansilove_ansi(&ctx, &options);
  std::string png;
  if (status == 0 && ctx.png.buffer != nullptr && ctx.png.length > 0) {
    png.assign(reinterpret_cast<const char*>(ctx.png.buffer),
               static_cast<std::size_t>(ctx.png.length));
  }
  const std::string reason = status != 0 ? ansilove_error(&ctx) : "";
  ctx.buffer = nullptr;  // ours, not the library's to unmap
  ctx.length = 0;
  ansilove_clean(&ctx);
  if (png.empty()) {
    throw Failure("cannot render the bulletin: " + (reason.empty() ? "nothing to draw" : reason));
  }
  return png;
}

}  // namespace bbsquote::tool
