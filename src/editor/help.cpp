/*
 * Draws the key help of the edit screen from one constant table of positioned texts. HelpScreen
 * writes the title bar, puts every table entry at its own row and column and then waits for a key,
 * so changing the help means changing the table alone. At compile time FitsItsColumn and AllFit
 * measure each entry against the frame and the neighbouring column, and the build stops when one
 * is too long.
 */
#include "editor/help.h"

#include <string_view>

#include "shell/screen.h"
#include "store/program.h"

namespace velmorant {

namespace {

// A new entry needs a row and column no other entry uses, since HelpScreen writes the table in
// order and a later text would cover an earlier one.
struct HelpLine {
  int row;
  int column;
  std::string_view text;
};

constexpr int kLeft = 3;
constexpr int kRight = 42;

// Two columns inside the frame (rows 3 to 19), and one line below the separator. Each column
// stays within 38 characters, so nothing reaches the frame or the other column. The bookmark
// keys are Alt with the digit on every keyboard, and the characters to type (the shifted
// digits of a German keyboard; \xf5 is §).
constexpr HelpLine kHelpLines[] = {
    {3, kLeft, "EDIT SCREEN"},
    {4, kLeft, "UP / DN    previous / next sound"},
    {5, kLeft, "PgUP / DN  previous / next bank"},
    {6, kLeft, "U          other user"},
    {7, kLeft, "m / M      next / previous memo"},
    {8, kLeft, "1 to 9     go to bookmark 1-9"},
    {9, kLeft, "ALT+1-9    set bookmark 1-9"},
    {10, kLeft, "L          lock the buffer on / off"},
    {11, kLeft, "P          print the memo's names"},
    {12, kLeft, "T          the names into NAME.txt"},
    {13, kLeft, "S  further search  F9 list all hits"},
    {14, kLeft, "F3         find the same sound"},
    {15, kLeft, "F4         list sounds of equal data"},
    {16, kLeft, "CTRL-Z undo, CTRL-Y redo, F6 history"},
    {17, kLeft, "ENTER      function line"},
    {18, kLeft, "F1 or ?    this help"},
    {19, kLeft, "ESC        back to the main menu"},

    {3, kRight, "FUNCTION LINE: ENTER, then 0 to 9"},
    {4, kRight, "1  Name Bank      6  Clear Sound"},
    {5, kRight, "2  Name Sound     7  Load Sound"},
    {6, kRight, "3  Copy Sound     8  Save Sound"},
    {7, kRight, "4  Insert Sound   9  Search"},
    {8, kRight, "5  Swap Sound     0  Compare"},
    {9, kRight, "B marks the whole bank: 3-8, 0 on it"},
    {10, kRight, "! \" \xf5 $ % & / ( )  set bookmark 1-9"},
    {11, kRight, "F5         compare two memos"},
    {12, kRight, "F7         find in all memory files"},
    {13, kRight, "NAME FIELDS"},
    {14, kRight, "typing     overwrites (INS: inserts)"},
    {15, kRight, "BACKSPACE  deletes to the left"},
    {16, kRight, "DEL        deletes at the cursor"},
    {17, kRight, "LEFT RIGHT HOME END  move"},
    {18, kRight, "TAB        blanks the field"},
    {19, kRight, "ENTER stores the name, ESC cancels"},

    {21, kLeft, "Prompts: ESC does what E=End, 0=End or n does; F1 or ? shows their help."},
};

// The last character stands at column + length - 1, with one screen column per byte of text. "B
// marks the whole bank: 3-8, 0 on it" has 36 bytes and ends at 42 + 36 - 1 = 77, inside the limit
// of 78.
constexpr bool FitsItsColumn(const HelpLine& line) {
  // Row 21 has no second column, so its text may run to column 79. The left column ends at 40,
  // which keeps column 41 blank before the right one starts at 42.
  const int limit = line.row == 21         ? kScreenColumns - 1
                    : line.column == kLeft ? kRight - 2
                                           : kScreenColumns - 2;
  return line.column + static_cast<int>(line.text.size()) - 1 <= limit;
}

constexpr bool AllFit() {
  for (const HelpLine& line : kHelpLines)
    if (!FitsItsColumn(line)) return false;
  return true;
}
static_assert(AllFit(), "a help line runs into the frame or the other column");

}  // namespace

void HelpScreen(Program& p) {
  TitleBar(p, "Help", " Any key=Back", "");
  TextScreen& s = p.Screen();
  for (const HelpLine& line : kHelpLines) {
    s.Locate(line.row, line.column);
    s.Write(line.text);
  }
  (void)ReadKey(p);
}

}  // namespace velmorant
