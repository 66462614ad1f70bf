/*
 * Checks the screen building blocks that the dialogs share: title bar and message line, key names,
 * the in-place field editor, number formats, line prompts and the scrolling text screen. Most
 * tests queue keys in a TestProgram, run one function through Call and then read characters and
 * colours back from the screen. Editing functions change the caller's text as keys arrive, so the
 * text can be checked even when the keys run out before an ending key. Rows and columns count from
 * 1, and box characters are code page 850 bytes such as \xb3.
 */
#include "shell/screen.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/failure.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::TestProgram;

TEST(TitleBar, MainMenuTitleLineAndFrame) {
  TestProgram t;
  // Leaves text inside the later frame, so the blank rows checked below prove that TitleBar clears
  // the old screen.
  t.console.Screen().Locate(10, 10);
  t.console.Screen().Write("left over");
  TitleBar(t.program, "Main Menue", " ESC=End", "");
  EXPECT_EQ(t.Row(1, 45, 60), "   Main Menue   ");
  EXPECT_EQ(t.Row(1, 61, 69), " \xb3  Date:");
  EXPECT_EQ(t.Row(1, 70, 79), "07.03.2026");
  EXPECT_EQ(t.Row(1, 1, 14), " Velmorant 1.0");
  EXPECT_EQ(t.At(1, 43).ch, 0xb3);
  EXPECT_EQ(t.At(1, 80).ch, ' ');
  EXPECT_EQ(t.At(1, 1).fg, 0);
  EXPECT_EQ(t.At(1, 1).bg, 7);
  for (int row = 2; row <= 21; ++row) {
    // Row 20 is the separator and is checked on its own below: its ends are the joints \xc3 and
    // \xb4 instead of the plain side line \xb3.
    if (row == 20) continue;
    EXPECT_EQ(t.Row(row), "\xb3" + std::string(78, ' ') + "\xb3") << row;
  }
  EXPECT_EQ(t.Row(20), "\xc3" + std::string(78, '\xc4') + "\xb4");
  EXPECT_EQ(t.Row(22, 1, 8), " ESC=End");
  // The inverse colour runs to the last column, past the end of the short key text.
  EXPECT_EQ(t.At(22, 80).bg, 7);
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
  EXPECT_EQ(t.At(23, 1).fg, 7);
}

TEST(TitleBar, TitleWidths) {
  const Date d{1, 12, 1999};
  // substr counts from 0, so 44 is column 45. Edit gets 6 blanks on each side of its 4 letters,
  // Fehler 5 on each side of its 6.
  EXPECT_EQ(TitleLine("Edit", d).substr(44, 16), "      Edit      ");
  EXPECT_EQ(TitleLine("Fehler", d).substr(44, 16), "     Fehler     ");
  // A title of 19 letters is wider than the 16 columns: it starts at column 45 without a blank and
  // is cut after 17 letters.
  EXPECT_EQ(TitleLine("ABCDEFGHIJKLMNOPQRS", d).substr(44, 17), "ABCDEFGHIJKLMNOPQ");
  // Day and month are padded to two digits, which keeps the date at columns 70 to 79 and the line
  // at 80 characters.
  EXPECT_EQ(TitleLine("Edit", d).substr(69, 10), "01.12.1999");
  EXPECT_EQ(TitleLine("Edit", d).size(), 80u);
}

TEST(MessageLine, TwoRowsAndClearing) {
  TestProgram t;
  // 148 characters fill the 80 columns of row 23 and 68 of row 24.
  std::string text(148, 'x');
  MessageLine(t.program, text);
  EXPECT_EQ(t.Row(23), std::string(80, 'x'));
  EXPECT_EQ(t.Row(24, 1, 68), std::string(68, 'x'));
  EXPECT_EQ(t.At(23, 1).fg, 3);
  // Clearing stops at column 79 of row 24; the Z in column 80 must survive it.
  t.console.Screen().Put(24, 80, 'Z', 7, 0);
  MessageLine(t.program, "");
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
  EXPECT_EQ(t.Row(24, 1, 79), std::string(79, ' '));
  EXPECT_EQ(t.At(24, 80).ch, 'Z');
  // The message is drawn in colour 3, and the writing colour has to be back at 7 for whatever is
  // printed next.
  EXPECT_EQ(t.console.Screen().Fg(), 7);
}

TEST(ReadKey, KeyNames) {
  EXPECT_EQ(KeyNameOf(Key::Char(13)), "RET");
  EXPECT_EQ(KeyNameOf(Key::Char(27)), "ESC");
  EXPECT_EQ(KeyNameOf(Key::Extended(scan::kUp)), "UP");
  EXPECT_EQ(KeyNameOf(Key::Extended(scan::kDown)), "DN");
  EXPECT_EQ(KeyNameOf(Key::Extended(scan::kPageUp)), "PGUP");
  EXPECT_EQ(KeyNameOf(Key::Extended(scan::kPageDown)), "PGDN");
  EXPECT_EQ(KeyNameOf(Key::Extended(59)), "F1");
  EXPECT_EQ(KeyNameOf(Key::Extended(68)), "F10");
  EXPECT_EQ(KeyNameOf(Key::Char('!')), "!");
  EXPECT_EQ(KeyNameOf(Key::Char('m')), "m");
  EXPECT_EQ(KeyNameOf(Key::Char('M')), "M");
  // An extended key without a name of its own gives two bytes, zero and the scan code. The length
  // has to be passed to std::string, which would otherwise stop at the zero.
  EXPECT_EQ(KeyNameOf(Key::Extended(scan::kLeft)), std::string("\0K", 2));
  // F1 to F10 have the scan codes 59 to 68, hence 58 + f. Code 69, one further, is no function key
  // and falls back to the two-byte form.
  for (int f = 1; f <= 10; ++f) {
    const KeyName name = KeyNameOf(Key::Extended(static_cast<std::uint8_t>(58 + f)));
    EXPECT_EQ(name, "F" + std::to_string(f));
    EXPECT_TRUE(IsFunctionKey(name)) << name;
  }
  EXPECT_EQ(KeyNameOf(Key::Extended(69)), std::string("\0E", 2));
}

// The names are compared whole: a letter key never matches a longer name that begins with it,
// nor an extended key whose scan code is that letter.
TEST(ReadKey, NamesAreComparedWhole) {
  // IsLetter ignores the case of a to z on either side; IsCharacter below wants the exact byte.
  EXPECT_TRUE(IsLetter("u", 'U'));
  EXPECT_TRUE(IsLetter("U", 'U'));
  EXPECT_TRUE(IsLetter("s", 's'));
  EXPECT_FALSE(IsLetter("UP", 'U'));
  EXPECT_FALSE(IsLetter(std::string("\0U", 2), 'U'));
  EXPECT_FALSE(IsLetter("\xfc", '\xdc')) << "code page 850 bytes have no case";
  EXPECT_FALSE(IsLetter("", 'U'));
  EXPECT_TRUE(IsCharacter("m", 'm'));
  EXPECT_FALSE(IsCharacter("M", 'm'));
  EXPECT_FALSE(IsCharacter(std::string("\0m", 2), 'm'));
  // A lone F is the letter key, and F10 is the highest function key with a name.
  EXPECT_FALSE(IsFunctionKey("F"));
  EXPECT_FALSE(IsFunctionKey("F11"));
  EXPECT_FALSE(IsFunctionKey("f1"));
}

// One editing run: the field's text before, the keys, and the text and cursor expected after the
// last of them.
struct EditCase {
  const char* name;
  std::string text;
  std::vector<std::string> keys;
  std::string expected;
  int cursor;  // 1-based position of the cursor mark when the last key is read
  // GoogleTest finds PrintTo by its name and prints the case name in failures instead of the raw
  // bytes of the struct.
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class EditFieldTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTable, EditsInPlace) {
  const EditCase& c = GetParam();
  TestProgram t;
  t.console.Type(c.keys);
  t.console.keepSnapshots = true;
  std::string text = c.text;
  std::string ended;
  // The cases hold no ending key, so the edit stops when the queue is empty, and its last snapshot
  // shows the effect of all the keys.
  t.Call([&](Program& p) { ended = EditField(p, 5, 10, text); });
  EXPECT_EQ(text, c.expected);
  // A field has a fixed width: inserting pushes characters out at the end and deleting brings in
  // blanks.
  EXPECT_EQ(text.size(), c.text.size());
  ASSERT_FALSE(t.console.snapshots.empty());
  const TextScreen& last = t.console.snapshots.back();
  const int end = 10 + static_cast<int>(text.size());  // the column after the field
  EXPECT_EQ(last.Text(5, 10, end - 1), text) << "the field shows the text";
  int marked = 0;
  for (int col = 10; col < end; ++col) {
    const Cell& cell = last.At(5, col);
    // The cursor is a background colour, 4 in overwrite mode and 2 in insert mode. The field
    // starts at column 10, so col - 9 is the position in the text; 0 would mean no mark at all.
    if (cell.bg == 4 || cell.bg == 2) marked = col - 9;
  }
  EXPECT_EQ(marked, c.cursor);
  // Nothing is drawn beside the field, the cursor included.
  EXPECT_EQ(last.At(5, 9), (Cell{' ', 7, 0}));
  EXPECT_EQ(last.At(5, end), (Cell{' ', 7, 0}));
}

// Sixteen different letters, so a shift or a lost character can be read straight from the result.
const std::string kAtoP = "ABCDEFGHIJKLMNOP";

// InsertUpToLast traced: END and LEFT lead to position 15, X goes in there, pushes O to 16 and
// drops P; the cursor is now at 16, where Y replaces O and Z replaces Y, giving ABCDEFGHIJKLMNXZ.
// In the one-character field BS, DEL and the arrows change nothing, since the cursor is at the
// first and the last position at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditFieldTable,
    ::testing::Values(
        EditCase{"Backspace", kAtoP, {"RIGHT", "RIGHT", "BS"}, "ACDEFGHIJKLMNOP ", 2},
        EditCase{"Delete", kAtoP, {"RIGHT", "RIGHT", "DEL"}, "ABDEFGHIJKLMNOP ", 3},
        EditCase{"InsertTyping", kAtoP, {"INS", "X", "Y"}, "XYABCDEFGHIJKLMN", 3},
        // Inserting at the last position overwrites it and the cursor stays there.
        EditCase{"InsertAtLast", kAtoP, {"END", "INS", "X", "Y"}, "ABCDEFGHIJKLMNOY", 16},
        EditCase{
            "InsertUpToLast", kAtoP, {"INS", "END", "LEFT", "X", "Y", "Z"}, "ABCDEFGHIJKLMNXZ", 16},
        EditCase{"OverwriteAtEnd", kAtoP, {"END", "X", "Y", "Z"}, "ABCDEFGHIJKLMNOZ", 16},
        EditCase{"TabBlanks", kAtoP, {"RIGHT", "RIGHT", "TAB"}, std::string(16, ' '), 1},
        EditCase{"OneCharacterField", " ", {"a", "b", "BS", "DEL", "LEFT", "RIGHT"}, "b", 1},
        EditCase{"HomeAndType", kAtoP, {"END", "HOME", "z"}, "zBCDEFGHIJKLMNOP", 2},
        EditCase{"BackspaceAtStart", kAtoP, {"BS"}, kAtoP, 1},
        EditCase{"DeleteAtLast", kAtoP, {"END", "DEL"}, kAtoP, 16}),
    [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(EditField, EndingKeysAndColours) {
  for (std::string ending : {"ESC", "RET", "UP", "DN", "PGUP", "PGDN", "F1", "F10"}) {
    TestProgram t;
    t.console.Type({"xy", ending});
    std::string text = "abcd";
    std::string ended;
    t.Call([&](Program& p) { ended = EditField(p, 3, 8, text); });
    EXPECT_EQ(ended, ending);
    // Escape keeps the typed xy in the text as the other keys do. A caller that wants to cancel
    // has to look at the returned key and discard the text itself.
    EXPECT_EQ(text, "xycd") << ending;
    EXPECT_EQ(t.At(3, 8).bg, 1);
    EXPECT_EQ(t.At(3, 9).bg, 1);
    // The field keeps its own background 1 on the screen, but the writing colours are back at 7 on
    // 0.
    EXPECT_EQ(t.console.Screen().Fg(), 7);
    EXPECT_EQ(t.console.Screen().Bg(), 0);
  }
}

TEST(EditField, InsertKeyTonesAndCursorColours) {
  TestProgram t;
  t.console.keepSnapshots = true;
  t.console.Type({"INS", "RET"});
  std::string text = "abc";
  t.Call([&](Program& p) { EditField(p, 3, 8, text); });
  ASSERT_EQ(t.console.snapshots.size(), 2u);
  // Snapshot 0 is taken before INS is handled and snapshot 1 before RET, so they show the same
  // cell in overwrite and in insert mode.
  EXPECT_EQ(t.console.snapshots[0].At(3, 8), (Cell{'a', 7, 4}));
  EXPECT_EQ(t.console.snapshots[1].At(3, 8), (Cell{'a', 4, 2}));
  // The whole list is compared: INS gives one tone and RET none.
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000, 1)});
}

// EditField takes pastes (the field editor types them): the field is drawn with the pasted text
// and its cursor mark, and the key after the paste ends the edit.
TEST(EditField, PasteIsTypedIntoTheFieldAndNeverEndsIt) {
  // Traced for insert mode: INS and RIGHT put the cursor at 2, the pasted 12 goes in before B, O
  // and P drop off the end, and the mark stands at 4.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> before;
    std::string pasted;
    std::vector<std::string> after;
    std::string expected;
    int cursor;  // where the mark stands when the key after the paste is read
  } cases[] = {
      {"overwrites from the cursor", kAtoP, {"RIGHT"}, "xyz", {"RET"}, "AxyzEFGHIJKLMNOP", 5},
      {"inserts in insert mode", kAtoP, {"INS", "RIGHT"}, "12", {"RET"}, "A12BCDEFGHIJKLMN", 4},
      {"typing goes on after it", kAtoP, {}, "ab", {"c", "RET"}, "abcDEFGHIJKLMNOP", 3},
      {"Escape after it still cancels", kAtoP, {}, "QQ", {"ESC"}, "QQCDEFGHIJKLMNOP", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram t;
    t.console.keepSnapshots = true;
    t.console.Type(c.before);
    // The whole text is one entry in the queue, so a single read delivers it.
    t.console.PushKey(Key::Paste(c.pasted));
    t.console.Type(c.after);
    std::string text = c.text;
    std::string ended;
    t.Call([&](Program& p) { ended = EditField(p, 5, 10, text); });
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(ended, c.after.back());
    EXPECT_EQ(t.console.PendingKeys(), 0u);
    // The field was drawn with the pasted text and its mark before the key after the paste.
    ASSERT_GE(t.console.snapshots.size(), c.after.size());
    // Counts back over the keys after the paste to the first read that follows it. With c and RET
    // there are three snapshots, and 3 - 2 = 1 is the read of c, before c is typed.
    const TextScreen& s = t.console.snapshots[t.console.snapshots.size() - c.after.size()];
    int marked = 0;
    for (int col = 10; col < 10 + static_cast<int>(text.size()); ++col) {
      if (s.At(5, col).bg == 4 || s.At(5, col).bg == 2) marked = col - 9;
    }
    EXPECT_EQ(marked, c.cursor);
  }
}

TEST(Numbers, Format) {
  // The first character is a blank or the minus sign and a blank follows the digits; NumberText
  // leaves that last blank out.
  EXPECT_EQ(FormatNumber(3), " 3 ");
  EXPECT_EQ(FormatNumber(0), " 0 ");
  EXPECT_EQ(FormatNumber(-3), "-3 ");
  EXPECT_EQ(NumberText(5), " 5");
}

TEST(Prompts, NumericPromptAsksAgainAndOverflows) {
  TestProgram t;
  // The first entry is no number, so the prompt prints its message on row 2 and asks again on row
  // 3, where BS removes the x before RET.
  t.console.Type({"abc", "RET", "1x", "BS", "RET"});
  double value = -1;
  t.Call([&](Program& p) { value = PromptNumber(p, "No."); });
  EXPECT_EQ(value, 1);
  EXPECT_EQ(t.Row(1, 1, 8), "No.? abc");
  EXPECT_EQ(t.Row(2, 1, 27), "Korrigieren Sie die Eingabe");
  EXPECT_EQ(t.Row(3, 1, 7), "No.? 1 ");

  // An empty entry counts as 0, blanks around a number are ignored, and fractions and signs are
  // kept. Only the first element spells out std::pair; the element type for the others is deduced
  // from it.
  for (auto [entry, expected] : {std::pair{"", 0.0}, {"  7 ", 7.0}, {"3.5", 3.5}, {"-1", -1.0}}) {
    TestProgram u;
    u.console.Type({entry, "RET"});
    double v = -99;
    u.Call([&](Program& p) { v = PromptNumber(p, "N"); });
    EXPECT_EQ(v, expected) << entry;
  }

  TestProgram big;
  big.console.Type({"99999", "RET"});
  try {
    // A number that is too large throws code 6 instead of asking again. PromptNumber is called
    // directly here so that the failure reaches the catch below.
    PromptNumber(big.program, "N");
    FAIL() << "no overflow";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Code(), 6);
  }
}

TEST(Prompts, APasteIsTypedIntoTheLineAndNeverEndsIt) {
  TestProgram t;
  t.console.Type({"a"});
  t.console.PushKey(Key::Paste("NAME.SET"));
  t.console.Type({"b", "RET"});
  std::string line;
  t.Call([&](Program& p) { line = PromptLine(p, "File"); });
  EXPECT_EQ(line, "aNAME.SETb");
  EXPECT_EQ(t.Row(1, 1, 17), "File? aNAME.SETb ");
}

TEST(TextScreen, WrapsAndScrolls) {
  TextScreen s;
  // Six characters fit in columns 75 to 80 of the last row. The seventh wraps, which scrolls the
  // screen by one: the first part moves to row 24 and 6789 starts row 25.
  s.Locate(25, 75);
  s.Write("0123456789");
  EXPECT_EQ(s.Text(24, 75, 80), "012345");
  EXPECT_EQ(s.Text(25, 1, 4), "6789");
  for (int i = 0; i < 30; ++i) s.PrintLine("line " + std::to_string(i));
  EXPECT_EQ(s.Text(24, 1, 7), "line 28");
  // The last line printed still stands on row 25, so ending a line there does not scroll at once;
  // the scroll comes with the next output.
  EXPECT_EQ(s.Text(25, 1, 7), "line 29");
}

}  // namespace
}  // namespace velmorant
