// ANSI art rendered to a PNG picture with libansilove, loaded at the first picture: 80 columns,
// the IBM PC 80 × 25 font.
#pragma once

#include <string>
#include <string_view>

namespace bbsquote::tool {

/// The PNG file's bytes for ANSI text `ansi` (code page 437). Throws Failure with the library's
/// reason when it cannot render.
std::string render_png(std::string_view ansi);

/// Loads the library by `soname` and finds its functions; throws Failure naming the package that
/// holds it, with the loader's reason, when it cannot.
void require_ansilove(const char* soname);

}  // namespace bbsquote::tool
