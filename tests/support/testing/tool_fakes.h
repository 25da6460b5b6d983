// The tool's effects over the in-memory file system: a context for its commands that touches no
// disk.
#pragma once

#include <sstream>
#include <string>

#include "command.h"
#include "testing/memory_file_probe.h"
#include "testing/test_support.h"

namespace bbsquote::testing {

/// A board in memory and a context for the tool's commands on it.
struct MemoryBoard {
  MemoryFileSystem files;
  MemoryFileProbe probe{files};
  tool::BoardWriter writer{files, probe};
  FixedClock clock;
  tool::Cp437Codec codec{false};
  std::ostringstream out;
  tool::Context context{files, writer, probe, clock, codec, out, [] {}, nullptr, false, {}};
};

}  // namespace bbsquote::testing
