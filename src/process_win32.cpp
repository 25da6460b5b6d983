#include "process.h"

namespace bbsquote {

// Windows has no file-size signal: a write past a quota fails by itself.
void prepare_process() {}

// The board's files are guarded by access lists there, which the tool's check does not read.
bool running_as_root() {
  return false;
}

}  // namespace bbsquote
