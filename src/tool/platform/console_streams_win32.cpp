#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "console_streams.h"

namespace bbsquote::tool {
namespace {

// The length of the UTF-8 sequence that `lead` starts.
std::size_t sequence_length(unsigned char lead) {
  return (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
}

// Writes what it is given to a console a line at a time, converted from UTF-8 as a whole; a
// flush sends the characters that are complete and keeps a part of one for the next write.
class ConsoleLines final : public std::streambuf {
 public:
  explicit ConsoleLines(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.back() == '\n') send(pending_.size());
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<std::size_t>(n));
    const auto line_end = pending_.rfind('\n');
    if (line_end != std::string::npos) send(line_end + 1);
    return n;
  }

  int sync() override {
    send(complete_length());
    return 0;
  }

 private:
  // The length of pending_ without a character that is still to be completed.
  std::size_t complete_length() const {
    const std::size_t size = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto byte = static_cast<unsigned char>(pending_[size - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      return sequence_length(byte) > back ? size - back : size;
    }
    return size;
  }

  void send(std::size_t length) {
    if (length == 0) return;
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(length), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(length), wide.data(), n);
    pending_.erase(0, length);
    for (std::wstring_view rest = wide; !rest.empty();) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, rest.data(), static_cast<DWORD>(rest.size()), &written,
                         nullptr) ||
          written == 0) {
        return;  // a console that went away takes nothing more
      }
      rest.remove_prefix(written);
    }
  }

  HANDLE console_;
  std::string pending_;
};

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

}  // namespace

void attach_console_streams() {
  // Never destroyed: the streams may flush into them until the process ends.
  if (const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); is_console(out)) {
    std::cout.rdbuf(new ConsoleLines(out));
  }
  if (const HANDLE err = GetStdHandle(STD_ERROR_HANDLE); is_console(err)) {
    std::cerr.rdbuf(new ConsoleLines(err));
    std::cerr.unsetf(std::ios_base::unitbuf);  // a line is sent when it ends
  }
}

}  // namespace bbsquote::tool
