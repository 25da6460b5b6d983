// The tool's standard output and standard error on the user's console.
#pragma once

namespace bbsquote::tool {

/// Windows: each of standard output and standard error that is a console is sent whole lines
/// of its UTF-8 text as the console's own UTF-16, so that no character is split; one that is
/// redirected keeps the bytes as they are, as on every other system. Call before the first
/// output.
void attach_console_streams();

}  // namespace bbsquote::tool
