/*
 * Drives the screen through console calls rather than escape sequences, while lines of text go to
 * standard output wherever that leads. The constructor settles on one screen handle for clearing,
 * moving and colouring; when no console is found these do nothing visible, yet lines are still
 * written. The colour last set is kept, because clearing fills the screen with it, and the
 * destructor puts the first one back.
 */
#include <windows.h>

#include <string>

#include "byte_strings.h"
#include "console.h"

namespace bbsquote {
namespace {

// WriteFile may take only part of the bytes, so the rest is offered again; a write that takes none
// ends the loop, which would otherwise never finish.
void write_handle(HANDLE h, std::string_view bytes) {
  while (!bytes.empty() && h != INVALID_HANDLE_VALUE && h != nullptr) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) {
      return;  // a closed or full console must not end the run
    }
    bytes.remove_prefix(n);
  }
}

// GetConsoleMode fails for a file or a pipe, which is what tells a redirected handle from a
// console.
bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

// The console's own text screen, driven through its screen buffer; lines go to standard output,
// which may be redirected.
class WindowsConsole final : public Console {
 public:
  WindowsConsole() : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    if (is_console(out_)) {
      screen_ = out_;
    } else {
      // CONOUT$ reaches the console even when standard output is redirected. Read access is needed
      // too, for the query of the screen buffer below.
      own_screen_ =
          CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      if (is_console(own_screen_)) screen_ = own_screen_;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen_, &info)) {
      original_attributes_ = info.wAttributes;
    }
  }
  ~WindowsConsole() override {
    // Must come before the close, since screen_ may be the same handle as own_screen_.
    if (coloured_) SetConsoleTextAttribute(screen_, original_attributes_);
    if (own_screen_ != INVALID_HANDLE_VALUE) CloseHandle(own_screen_);
  }
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void clear() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen_, &info)) return;
    // Counts the whole buffer, not just the visible window: 80 columns by 300 rows is 24000 cells.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written = 0;
    FillConsoleOutputCharacterA(screen_, ' ', cells, COORD{0, 0}, &written);
    // To clear to a new colour, call set_colour() first.
    FillConsoleOutputAttribute(screen_, attributes_, cells, COORD{0, 0}, &written);
    SetConsoleCursorPosition(screen_, COORD{0, 0});
  }

  void move_to(int row, int column) override {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    // Rows and columns count from 1 here and from 0 in the console, and COORD takes the column
    // first: row 3, column 10 becomes {9, 2}.
    SetConsoleCursorPosition(screen_,
                             COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)});
  }

  void set_colour(int foreground, int background) override {
    // The background sits in the upper four bits: foreground 14 on background 1 gives 0x0E | 0x10
    // = 0x1E.
    attributes_ = static_cast<WORD>((foreground & 0x0F) | (background & 0x0F) << 4);
    if (screen_ != INVALID_HANDLE_VALUE) SetConsoleTextAttribute(screen_, attributes_);
    coloured_ = true;
  }

  void write_line(std::string_view text) override { write_handle(out_, console_line(text)); }

  void report(std::string_view message) override {
    write_handle(GetStdHandle(STD_ERROR_HANDLE), diagnostic_line(message, kCrLf));
  }

 private:
  HANDLE out_;
  // Borrowed from out_ or own_screen_, so it is not closed itself; only own_screen_ is owned.
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE own_screen_ = INVALID_HANDLE_VALUE;
  WORD attributes_ = 0x07;
  WORD original_attributes_ = 0x07;
  bool coloured_ = false;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console() {
  return std::make_unique<WindowsConsole>();
}

}  // namespace bbsquote
