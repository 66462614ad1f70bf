#pragma once
// The program's 80 x 25 text-cell model: one code-page-850 byte and one colour pair per cell,
// like the text memory of a PC. Everything the program shows is drawn here; a console then
// presents the model on a terminal (or keeps it in memory for the tests).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmorant {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// A foreground and a background colour, each one of the 16 text-mode colour numbers.
struct ColourPair {
  int fg;
  int bg;
};

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  TextScreen();

  // Blanks every cell in the current colour and puts the cursor at row 1, column 1.
  void Clear();
  // Rows and columns count from 1.
  void Locate(int row, int column);
  void SetColour(int fg, int bg);
  void SetColour(ColourPair colour) { SetColour(colour.fg, colour.bg); }
  // Writes bytes at the cursor in the current colour and moves the cursor on. Text that runs
  // past column 80 continues at column 1 of the next row; a character that would land below
  // row 25 first scrolls the whole screen up one row.
  void Write(std::string_view bytes);
  // Moves the cursor to column 1 of the next row (scrolling lazily, as Write does).
  void NewLine();
  // Write, then NewLine: one line of a printed dialog.
  void PrintLine(std::string_view bytes);
  // Puts one cell without moving the cursor.
  void Put(int row, int column, std::uint8_t ch, int fg, int bg);
  void Put(int row, int column, std::uint8_t ch, ColourPair colour) {
    Put(row, column, ch, colour.fg, colour.bg);
  }

  const Cell& At(int row, int column) const;
  // The bytes of columns [first, last] of a row.
  std::string Text(int row, int first = 1, int last = kScreenColumns) const;

  int CursorRow() const { return row_ > kScreenRows ? kScreenRows : row_; }
  int CursorColumn() const { return column_; }
  int Fg() const { return fg_; }
  int Bg() const { return bg_; }
  // Whether the terminal's own cursor is shown at the model's cursor (line input only).
  bool CursorVisible() const { return cursorVisible_; }
  void ShowCursor(bool visible) { cursorVisible_ = visible; }

 private:
  void ScrollUp();
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
  int row_ = 1;  // may stand at kScreenRows + 1: the next character scrolls first
  int column_ = 1;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace velmorant
