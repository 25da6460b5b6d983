// The keyboard as the failure screen's wait needs it: notice of a key, never its consumption.
#pragma once

#include <chrono>
#include <memory>

namespace bbsquote {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Waits up to `timeout` for a key pressed after the wait began, and leaves that key unread
  /// for whatever runs next. Returns true when a key ended the wait.
  virtual bool wait_for_key(std::chrono::milliseconds timeout) = 0;
};

/// The terminal on standard input; without one every wait runs its full time.
std::unique_ptr<Keyboard> make_terminal_keyboard();

}  // namespace bbsquote
