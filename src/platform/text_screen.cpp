/*
 * Keeps a grid of character cells with a cursor and a current colour. Clear, Write and NewLine
 * work with both; Put, At and Text take explicit positions and leave the cursor alone. Scrolling
 * is deferred: the row may stand one past the bottom, and the next Write or NewLine scrolls before
 * going on.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace velmorant {

TextScreen::TextScreen() {
  Clear();
}

void TextScreen::Clear() {
  for (auto& row : cells_) row.fill(Cell{' ', fg_, bg_});
  row_ = 1;
  column_ = 1;
}

void TextScreen::Locate(int row, int column) {
  // Clamping also cancels a pending scroll: Locate(30, 0) gives row 25, column 1.
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
}

void TextScreen::SetColour(int fg, int bg) {
  fg_ = static_cast<std::uint8_t>(fg & 15);
  bg_ = static_cast<std::uint8_t>(bg & 15);
}

void TextScreen::ScrollUp() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(Cell{' ', fg_, bg_});
}

void TextScreen::Write(std::string_view bytes) {
  // Bytes are stored as they are, line ends included. 80 bytes from row 25, column 1 fill that row
  // and leave row_ at 26 without scrolling.
  for (char c : bytes) {
    if (row_ > kScreenRows) {
      ScrollUp();
      row_ = kScreenRows;
    }
    cells_[row_ - 1][column_ - 1] = Cell{static_cast<std::uint8_t>(c), fg_, bg_};
    if (++column_ > kScreenColumns) {
      column_ = 1;
      ++row_;
    }
  }
}

void TextScreen::NewLine() {
  if (row_ > kScreenRows) {
    ScrollUp();
    row_ = kScreenRows;
  }
  column_ = 1;
  ++row_;
}

void TextScreen::PrintLine(std::string_view bytes) {
  Write(bytes);
  NewLine();
}

void TextScreen::Put(int row, int column, std::uint8_t ch, int fg, int bg) {
  // A position off the screen is dropped here, not clamped as in At.
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  cells_[row - 1][column - 1] =
      Cell{ch, static_cast<std::uint8_t>(fg & 15), static_cast<std::uint8_t>(bg & 15)};
}

const Cell& TextScreen::At(int row, int column) const {
  return cells_[std::clamp(row, 1, kScreenRows) - 1][std::clamp(column, 1, kScreenColumns) - 1];
}

std::string TextScreen::Text(int row, int first, int last) const {
  std::string out;
  for (int c = std::max(first, 1); c <= std::min(last, kScreenColumns); ++c)
    out.push_back(static_cast<char>(At(row, c).ch));
  return out;
}

}  // namespace velmorant
