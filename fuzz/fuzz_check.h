// How a fuzz target checks what must hold: an abort, which libFuzzer reports with the input.
#pragma once

#include <cstdlib>

namespace bbsquote::fuzzing {

inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace bbsquote::fuzzing
