#include "console_streams.h"

namespace bbsquote::tool {

// A terminal takes the locale's bytes as they come.
void attach_console_streams() {}

}  // namespace bbsquote::tool
