// The time of day, from which each run seeds its choice of quote.
#pragma once

#include <cstdint>
#include <memory>

namespace bbsquote {

class Clock {
 public:
  virtual ~Clock() = default;
  /// Local time of day in hundredths of a second since midnight (0 to 8,639,999).
  virtual std::uint32_t hundredths_since_midnight() = 0;
};

std::unique_ptr<Clock> make_system_clock();

}  // namespace bbsquote
