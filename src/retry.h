// Waiting a while for something another process holds, such as a lock.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace bbsquote {

/// Calls `attempt` until it returns true or `patience` has passed, pausing 1 ms between the first
/// tries and doubling the pause up to 16 ms; returns whether an attempt succeeded. What `attempt`
/// throws goes to the caller.
template <typename Attempt>
bool retry_within(std::chrono::milliseconds patience, Attempt attempt) {
  using std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (milliseconds pause{1};; pause = std::min(pause * 2, milliseconds(16))) {
    if (attempt()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace bbsquote
