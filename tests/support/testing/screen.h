// A model of the 25 × 80 terminal screen a program drew on, from the bytes it wrote there.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bbsquote::testing {

/// A 25 × 80 text screen that follows the ANSI controls the generator and Wine's console use:
/// cursor position, erase display, erase in line and the SGR colours. Colours are kept as ANSI
/// numbers (2 is green).
class Screen {
 public:
  struct Cell {
    char ch = ' ';
    int fg = 7, bg = 0;
  };
  /// The screen after `bytes`, from a blank one with the cursor at row 1, column 1.
  explicit Screen(std::string_view bytes);
  /// `length` characters from (row, column), both from 1.
  std::string text(int row, int column, std::size_t length) const;
  const Cell& cell(int row, int column) const;
  /// Every cell outside the given rows is blank.
  bool blank_except(std::initializer_list<int> rows) const;
  int row() const { return row_ + 1; }
  int column() const { return col_ + 1; }
  int fg() const { return fg_; }

 private:
  void control(std::string_view params, char final);
  std::array<std::array<Cell, 80>, 25> cells_{};
  int row_ = 0, col_ = 0, fg_ = 7, bg_ = 0;
};

}  // namespace bbsquote::testing
