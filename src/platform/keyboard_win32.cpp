#include <windows.h>

#include <atomic>
#include <vector>

#include "keyboard.h"

namespace bbsquote {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::atomic<bool> break_pressed{false};

// During the wait Ctrl-C and Ctrl-Break end it like a key.
BOOL WINAPI on_break(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    break_pressed = true;
    return TRUE;
  }
  return FALSE;
}

bool key_among(HANDLE input, DWORD from, DWORD count) {
  std::vector<INPUT_RECORD> records(count);
  DWORD read = 0;
  if (!PeekConsoleInputA(input, records.data(), count, &read)) return false;
  for (DWORD i = from; i < read; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) return true;
  }
  return false;
}

class ConsoleKeyboard final : public Keyboard {
 public:
  bool wait_for_key(milliseconds timeout) override {
    const auto deadline = steady_clock::now() + timeout;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &mode)) {
      Sleep(static_cast<DWORD>(timeout.count()));
      return false;
    }
    // Ctrl-C then arrives as a key event instead of a signal.
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    DWORD before = 0;
    GetNumberOfConsoleInputEvents(input, &before);  // queued earlier: these do not count
    break_pressed = false;
    SetConsoleCtrlHandler(on_break, TRUE);  // called before the process's own
    bool key = false;
    while (!key && !break_pressed) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
      if (left <= milliseconds::zero()) break;
      DWORD now = 0;
      GetNumberOfConsoleInputEvents(input, &now);
      if (now > before) {
        key = key_among(input, before, now);
        if (!key) before = now;  // mouse, focus and size events are no key
        continue;
      }
      before = now;
      // With events queued the handle stays signalled, so look again every few milliseconds.
      if (now == 0) {
        WaitForSingleObject(input, static_cast<DWORD>(left.count()));
      } else {
        Sleep(static_cast<DWORD>(std::min<long long>(left.count(), 10)));
      }
    }
    SetConsoleCtrlHandler(on_break, FALSE);
    SetConsoleMode(input, mode);
    return key || break_pressed;
  }
};

}  // namespace

std::unique_ptr<Keyboard> make_terminal_keyboard() {
  return std::make_unique<ConsoleKeyboard>();
}

}  // namespace bbsquote
