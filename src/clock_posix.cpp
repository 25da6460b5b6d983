/*
 * Reads the real-time clock once and builds hundredths since local midnight from that one reading,
 * so that seconds and fraction belong together.
 */
#include <time.h>

#include "clock.h"

namespace bbsquote {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint32_t hundredths_since_midnight() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const auto seconds =
        static_cast<std::uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec % 60);
    // Nanoseconds divided by 10,000,000 give 0 to 99.
    return seconds * 100 + static_cast<std::uint32_t>(now.tv_nsec / 10'000'000);
  }
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() {
  return std::make_unique<SystemClock>();
}

}  // namespace bbsquote
