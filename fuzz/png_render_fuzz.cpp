// Any bytes as ANSI art to render: a clean Failure, or a PNG picture 640 pixels wide whose
// height is whole rows of the 16-pixel font.
#include <gd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "failure.h"
#include "png_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string png;
  try {
    png = bbsquote::tool::render_png(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const bbsquote::Failure& failure) {
    if (!std::string_view(failure.what()).starts_with("cannot render the bulletin: ")) std::abort();
    return 0;
  }
  if (!png.starts_with("\x89PNG\r\n\x1A\n")) std::abort();
  const gdImagePtr image = gdImageCreateFromPngPtr(static_cast<int>(png.size()), png.data());
  if (image == nullptr) std::abort();
  const int width = gdImageSX(image), height = gdImageSY(image);
  gdImageDestroy(image);
  if (width != 640 || height <= 0 || height % 16 != 0) std::abort();
  return 0;
}
