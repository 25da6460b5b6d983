/*
 * Turns the bytes a program wrote to a terminal into the grid of characters and colours they leave
 * behind. The constructor interprets them in one pass and hands escape sequences to control();
 * both move the same cursor and use the same current colours. The other methods only read the
 * finished grid. The cursor counts from 0, while callers give rows and columns from 1.
 */
#include "testing/screen.h"

#include <algorithm>
#include <vector>

namespace bbsquote::testing {

Screen::Screen(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1B' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // In ESC [ 5;10H the parameters are "5;10" and the final byte is 'H'. A sequence cut off by
      // the end of the bytes is dropped.
      std::size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= '@' && bytes[j] <= '~')) ++j;
      if (j >= bytes.size()) break;
      control(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j;
    } else if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      // Nothing scrolls: at the bottom row the cursor stays there and later text overwrites it.
      row_ = std::min(row_ + 1, 24);
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = {c, fg_, bg_};
      if (++col_ == 80) {
        col_ = 0;
        row_ = std::min(row_ + 1, 24);
      }
    }
  }
}

std::string Screen::text(int row, int column, std::size_t length) const {
  std::string out;
  for (std::size_t k = 0; k < length; ++k) out += cell(row, column + static_cast<int>(k)).ch;
  return out;
}

const Screen::Cell& Screen::cell(int row, int column) const {
  return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

bool Screen::blank_except(std::initializer_list<int> rows) const {
  for (int r = 1; r <= 25; ++r) {
    if (std::find(rows.begin(), rows.end(), r) != rows.end()) continue;
    if (text(r, 1, 80) != std::string(80, ' ')) return false;
  }
  return true;
}

void Screen::control(std::string_view params, char final) {
  std::vector<int> n;
  int value = 0;
  bool any = false;
  for (const char p : params) {
    if (p >= '0' && p <= '9') {
      value = value * 10 + (p - '0');
      any = true;
    } else if (p == ';') {
      n.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  // The last number has no semicolon after it. This push also means `n` is never empty, so n[0]
  // below is valid.
  n.push_back(any ? value : 0);
  switch (final) {
    case 'H':
    case 'f':
      // A missing or zero number counts as 1, so "5;10" gives row_ 4 and col_ 9, and 99 is held to
      // the last row or column.
      row_ = std::clamp((n.size() > 0 && n[0] ? n[0] : 1) - 1, 0, 24);
      col_ = std::clamp((n.size() > 1 && n[1] ? n[1] : 1) - 1, 0, 79);
      break;
    case 'J':
      if (n[0] == 2) {
        for (auto& r : cells_) r.fill(Cell{' ', fg_, bg_});
      }
      break;
    case 'K': {  // erase in line, as Wine's console draws every blank run at a line's end
      auto& line = cells_[static_cast<std::size_t>(row_)];
      const auto cursor = line.begin() + col_;
      const Cell blank{' ', fg_, bg_};
      if (n[0] == 0) std::fill(cursor, line.end(), blank);
      // The cell under the cursor is erased too, hence the + 1.
      if (n[0] == 1) std::fill(line.begin(), cursor + 1, blank);
      if (n[0] == 2) line.fill(blank);
      break;
    }
    case 'm':
      for (const int a : n) {
        if (a == 0) fg_ = 7, bg_ = 0;
        if (a >= 30 && a <= 37) fg_ = a - 30;
        if (a >= 40 && a <= 47) bg_ = a - 40;
      }
      break;
    default:
      break;
  }
}

}  // namespace bbsquote::testing
