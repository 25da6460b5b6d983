/*
 * Turns the system clock's reading into hundredths since local midnight, taking the whole seconds
 * from the calendar conversion and the fraction from the raw count.
 */
#include "clock.h"

#include <chrono>
#include <ctime>

namespace bbsquote {
namespace {

class SystemClock final : public Clock {
 public:
  // The run has one thread, so std::localtime's shared result is no hazard.
  std::uint32_t hundredths_since_midnight() override {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const std::tm* local = std::localtime(&seconds);
    const auto hundredths = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    // Without a local conversion the day is counted from UTC midnight instead, still below
    // 8,640,000.
    if (local == nullptr) return static_cast<std::uint32_t>(seconds % 86'400 * 100 + hundredths);
    // A leap second, 60, counts as 0.
    const auto since_midnight = (local->tm_hour * 60 + local->tm_min) * 60 + local->tm_sec % 60;
    return static_cast<std::uint32_t>(since_midnight * 100 + hundredths);
  }
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() {
  return std::make_unique<SystemClock>();
}

}  // namespace bbsquote
