// Shows every byte 0-255 as the terminal console draws it, and every colour pair, until a key
// is pressed. The end-to-end tests read it back from the terminal; it also serves to look at a
// terminal's glyphs and colours by eye.
//
// Rows 1-8: bytes 0-255, 32 to a row from column 1, 7 on 0.
// Row 9: "end of bytes" (it stays on row 9 only if no byte acted as a control).
// Rows 10-25: background 0-15 by row; in each row "X" in foreground 0-15 at columns 1, 3, ...
// Row 25, column 80: "E" in 14 on 1, the last cell of the screen.

#include <exception>
#include <iostream>
#include <string>

#include "platform/terminal/terminal_console.h"

int main() {
  using namespace velmorant;
  try {
    TerminalConsole console;
    TextScreen& s = console.Screen();
    s.SetColour(7, 0);
    s.Clear();
    for (int b = 0; b < 256; ++b) {
      s.Put(b / 32 + 1, b % 32 + 1, static_cast<std::uint8_t>(b), 7, 0);
    }
    s.Locate(9, 1);
    s.Write("end of bytes");
    for (int bg = 0; bg < 16; ++bg) {
      for (int fg = 0; fg < 16; ++fg) s.Put(10 + bg, 1 + 2 * fg, 'X', fg, bg);
    }
    s.Put(25, 80, 'E', 14, 1);
    (void)console.NextKey();
    console.Close(false);
  } catch (const std::exception& e) {
    std::cerr << "term_glyph_sheet: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
