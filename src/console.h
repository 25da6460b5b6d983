// The text console the run draws its screens on: 80 × 25 cells, rows and columns from 1, colours
// from the 16-colour PC text palette.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace bbsquote {

class Console {
 public:
  virtual ~Console() = default;
  /// Every cell blank in the current colour, cursor to row 1, column 1.
  virtual void clear() = 0;
  virtual void move_to(int row, int column) = 0;
  /// Foreground and background as PC palette numbers (0 to 15, 0 to 7); affects later output.
  virtual void set_colour(int foreground, int background) = 0;
  /// `text` at the cursor, then the cursor to column 1 of the next row. `text` is one plain line.
  virtual void write_line(std::string_view text) = 0;
  /// A diagnostic for the run's operator, on standard error; never fails.
  virtual void report(std::string_view message) = 0;
};

/// A line as the terminal consoles write it: `text` and CR LF.
std::string console_line(std::string_view text);

/// A diagnostic as the terminal consoles write it: the program's name, `message` and `line_end`.
std::string diagnostic_line(std::string_view message, std::string_view line_end);

/// The host terminal: lines to standard output (CR LF ended), screen controls as ANSI sequences
/// to standard output when it is a terminal, else to the controlling terminal if there is one.
/// Nothing goes to a terminal while another job has it in front, lines and reports included.
/// Attributes are reset when the console is destroyed.
std::unique_ptr<Console> make_terminal_console();

}  // namespace bbsquote
