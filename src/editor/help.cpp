#include "editor/help.h"

#include <string_view>

#include "shell/screen.h"
#include "store/program.h"

namespace velmorant {

namespace {

struct HelpLine {
  int row;
  int column;
  std::string_view text;
};

constexpr int kLeft = 3;
constexpr int kRight = 42;

// Two columns inside the frame (rows 3 to 18), and one line below the separator. Each column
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
    {12, kLeft, "S          further search"},
    {13, kLeft, "F3         find the same sound"},
    {14, kLeft, "CTRL-Z     undo the last change"},
    {15, kLeft, "CTRL-Y     redo what was undone"},
    {16, kLeft, "ENTER      function line"},
    {17, kLeft, "F1         this help"},
    {18, kLeft, "ESC        back to the main menu"},

    {3, kRight, "FUNCTION LINE: ENTER, then"},
    {4, kRight, "1  Name Bank      6  Clear Sound"},
    {5, kRight, "2  Name Sound     7  Load Sound"},
    {6, kRight, "3  Copy Sound     8  Save Sound"},
    {7, kRight, "4  Insert Sound   9  Search"},
    {8, kRight, "5  Swap Sound     0  Compare"},
    {9, kRight, "any other key: no function"},
    {10, kRight, "! \" \xf5 $ % & / ( )  set bookmark 1-9"},
    {11, kRight, "NAME FIELDS"},
    {12, kRight, "typing     overwrites (INS: inserts)"},
    {13, kRight, "BACKSPACE  deletes to the left"},
    {14, kRight, "DEL        deletes at the cursor"},
    {15, kRight, "LEFT RIGHT HOME END  move"},
    {16, kRight, "TAB        blanks the field"},
    {17, kRight, "ENTER      stores the name"},
    {18, kRight, "ESC        cancels"},

    {21, kLeft, "File prompts of 7 and 8: E=End, D=Disk (drive A); ESC does not leave them."},
};

constexpr bool FitsItsColumn(const HelpLine& line) {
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
