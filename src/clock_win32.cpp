/*
 * Asks Windows for the local time, already split into fields, and folds them into hundredths since
 * midnight.
 */
#include <windows.h>

#include "clock.h"

namespace bbsquote {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint32_t hundredths_since_midnight() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // 23:59:59.987 gives 8,639,998.
    return ((static_cast<std::uint32_t>(now.wHour) * 60 + now.wMinute) * 60 + now.wSecond) * 100 +
           now.wMilliseconds / 10u;
  }
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() {
  return std::make_unique<SystemClock>();
}

}  // namespace bbsquote
