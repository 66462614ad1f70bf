/*
 * Sets up the state of a scratch program by hand, has the edit screen drawn into its test console,
 * and checks the text and colours left in the cells. Most tests load memos with PutMemos, place
 * the cursor with MoveTo, call DrawEditScreen and then read rows back. Several tests draw again on
 * the same console, so a redraw must also remove what no longer applies. The last test types keys
 * and runs the EditScreen loop instead, comparing the picture kept before each key. Rows and
 * columns count from 1, and list entry n, bank or sound, stands on row 3 + n.
 */
#include "editor/edit_screen.h"

#include <gtest/gtest.h>

#include "editor/editor_fixture.h"
#include "shell/screen.h"
#include "support/screen_picture.h"

namespace velmorant {
namespace {

using testing::PutMemos;
using testing::ShowsPicture;
using testing::SoundNameFor;
using testing::TestProgram;

// Whether every cell of a row between two columns has the colour pair.
::testing::AssertionResult Coloured(const TestProgram& t, int row, int first, int last, int fg,
                                    int bg) {
  // Both end columns are included, and the first cell that differs ends the check and is the one
  // reported. A range whose first column is beyond its last checks nothing and passes.
  for (int c = first; c <= last; ++c) {
    Cell cell = t.At(row, c);
    if (cell.fg != fg || cell.bg != bg)
      return ::testing::AssertionFailure() << "row " << row << " column " << c << " is "
                                           << int(cell.fg) << " on " << int(cell.bg);
  }
  return ::testing::AssertionSuccess();
}

// Fills with blanks up to the width, so that comparing a whole column range also proves the cells
// after the text are empty. A longer text would be cut to the width, which would hide its tail
// from the comparison.
std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text;
  out.resize(width, ' ');
  return out;
}

// An inner row with nothing on it: 1 + 78 + 1 = 80 cells, with the byte 0xb3 as the vertical frame
// line at columns 1 and 80.
const std::string kFrameRow = "\xb3" + std::string(78, ' ') + "\xb3";

TEST(EditScreenDrawing, LoadedMemoLayoutAndColours) {
  TestProgram t;
  PutMemos(t, 3);
  // Replaces memo 1 after PutMemos has loaded all three; in the other order PutMemos would put
  // M1.tm back. Seed 7 differs from memo number 1, so names such as Bank7-2-01 show that the lists
  // come from the loaded file's contents and not from the memo number.
  t.PutMemo(1, "BANKS.tm", 7);
  // A position is memo, user, bank, sound. Bank 12 therefore has its mark on row 15 and sound 5 on
  // row 8.
  t.state.editor.MoveTo({1, 2, 12, 5});
  DrawEditScreen(t.program);

  // Memo 1 of 3 from BANKS.tm, user 2: the bank list with bank 12 current, the eight sounds
  // of bank 12 with sound 5 current, no buffer line, an empty message area.
  EXPECT_TRUE(ShowsPicture(t.console.Screen(), R"(
 Velmorant 1.0                            │       Edit       │  Date:07.03.2026
│ MEMO: 1 of 3 (BANKS.tm)      USER 2            SOUNDS                        │
│                                                                              │
│  1   Bank7-2-01                              1    Snd7-2-12-1                │
│  2   Bank7-2-02                              2    Snd7-2-12-2                │
│  3   Bank7-2-03                              3    Snd7-2-12-3                │
│  4   Bank7-2-04                              4    Snd7-2-12-4                │
│  5   Bank7-2-05                              5    Snd7-2-12-5                │
│  6   Bank7-2-06                              6    Snd7-2-12-6                │
│  7   Bank7-2-07                              7    Snd7-2-12-7                │
│  8   Bank7-2-08                              8    Snd7-2-12-8                │
│  9   Bank7-2-09                                                              │
│  10  Bank7-2-10                                                              │
│  11  Bank7-2-11                                                              │
│  12  Bank7-2-12                                                              │
│  13  Bank7-2-13                                                              │
│  14  Bank7-2-14                                                              │
│  15  Bank7-2-15                                                              │
│  16  Bank7-2-16                                                              │
├──────────────────────────────────────────────────────────────────────────────┤
│                                                                              │
 ESC=End  F1=Help  ENTER=Function  m/M=Memo  U=User 1/2  P=Print  PgUP/DN  UP/DN



colours: .=7/0 T=0/7 C=0/4
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
....................................................CCCCCCCCCCCCCCCC............
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
.......CCCCCCCCCCCCCCCC.........................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
}

TEST(EditScreenDrawing, NothingLoadedShowsMemoZeroWithEmptyLists) {
  TestProgram t;
  DrawEditScreen(t.program);
  // The heading text has 15 characters in a field of 29, so the padding also checks that nothing
  // follows the empty parentheses.
  EXPECT_EQ(t.Row(2, 3, 31), Padded("MEMO: 0 of 0 ()", 29));
  EXPECT_EQ(t.Row(2, 32, 38), "USER 1 ");
  for (int bank = 1; bank <= 16; ++bank) {
    EXPECT_EQ(t.Row(3 + bank, 3, 7), Padded(FormatNumber(bank), 5));
    EXPECT_EQ(t.Row(3 + bank, 8, 46), std::string(39, ' ')) << bank;
    EXPECT_EQ(t.Row(3 + bank, 50, 79), std::string(30, ' ')) << bank;
    // With no memo there is no current bank or sound to mark, so the whole inside of the frame
    // keeps the plain colour although the cursor still has a position.
    EXPECT_TRUE(Coloured(t, 3 + bank, 2, 79, 7, 0));
  }
  // Compared without padding, so this relies on FormatNumber giving exactly three characters for 1
  // to 8: a blank, the digit and a blank.
  for (int sound = 1; sound <= 8; ++sound) EXPECT_EQ(t.Row(3 + sound, 47, 49), FormatNumber(sound));
}

TEST(EditScreenDrawing, WholeBankMarkMarksAllEightNames) {
  TestProgram t;
  PutMemos(t, 1);
  // kWholeBank stands in the sound's place of the position, so no single sound is current and the
  // mark spreads over all eight.
  t.state.editor.MoveTo({1, 1, 3, kWholeBank});
  DrawEditScreen(t.program);
  for (int sound = 1; sound <= 8; ++sound) {
    EXPECT_EQ(t.Row(3 + sound, 53, 68), SoundNameFor(1, 1, 3, sound));
    EXPECT_TRUE(Coloured(t, 3 + sound, 53, 68, 0, 4));
    // The mark stops short of the number columns; a coloured number is reserved for the origin of
    // the copy buffer.
    EXPECT_TRUE(Coloured(t, 3 + sound, 47, 52, 7, 0));
  }
  // Bank 3 is on row 6, and its own name stays marked as it does for a single sound.
  EXPECT_TRUE(Coloured(t, 6, 8, 23, 0, 4));
}

TEST(EditScreenDrawing, BufferOriginRowAndBufferLine) {
  TestProgram t;
  PutMemos(t, 2);
  // The buffered name deliberately differs from the memo's name at that place, Snd2-1-12-5. The
  // list must show the memo's name and the buffer line the buffer's, so neither can be drawn from
  // the other's data.
  t.state.copyBuffer.TakeOrigin({2, 1, 12, 5}, "Strings 2       ", "M2.tm");
  t.state.copyBuffer.locked = true;

  // The origin is also the current sound: its number keeps the origin colour. The buffer line
  // names the origin and the buffered name, with the lock notice after it.
  t.state.editor.MoveTo({2, 1, 12, 5});
  DrawEditScreen(t.program);
  // Where the two marks meet on row 8, the number columns 47 to 52 show the origin colour 7 on 9
  // and the name shows the cursor colour 0 on 4. On row 21 the buffer text takes columns 3 to 58
  // and the lock notice, with its leading blanks, 59 to 72, each in its own colour.
  EXPECT_TRUE(ShowsPicture(t.console.Screen(), R"(
 Velmorant 1.0                            │       Edit       │  Date:07.03.2026
│ MEMO: 2 of 2 (M2.tm)         USER 1            SOUNDS                        │
│                                                                              │
│  1   Bank2-1-01                              1    Snd2-1-12-1                │
│  2   Bank2-1-02                              2    Snd2-1-12-2                │
│  3   Bank2-1-03                              3    Snd2-1-12-3                │
│  4   Bank2-1-04                              4    Snd2-1-12-4                │
│  5   Bank2-1-05                              5    Snd2-1-12-5                │
│  6   Bank2-1-06                              6    Snd2-1-12-6                │
│  7   Bank2-1-07                              7    Snd2-1-12-7                │
│  8   Bank2-1-08                              8    Snd2-1-12-8                │
│  9   Bank2-1-09                                                              │
│  10  Bank2-1-10                                                              │
│  11  Bank2-1-11                                                              │
│  12  Bank2-1-12                                                              │
│  13  Bank2-1-13                                                              │
│  14  Bank2-1-14                                                              │
│  15  Bank2-1-15                                                              │
│  16  Bank2-1-16                                                              │
├──────────────────────────────────────────────────────────────────────────────┤
│ Memo 2   User 1   Bank 12   Sound 5   (Strings 2       )      LOK=ON !       │
 ESC=End  F1=Help  ENTER=Function  m/M=Memo  U=User 1/2  P=Print  PgUP/DN  UP/DN



colours: .=7/0 T=0/7 C=0/4 o=7/9 b=4/0 l=9/0
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
..............................................ooooooCCCCCCCCCCCCCCCC............
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
.......CCCCCCCCCCCCCCCC.........................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbllllllllllllll........
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
  const std::string line = "Memo 2   User 1   Bank 12   Sound 5   (Strings 2       )";

  // Same bank, but sound 2 is now current, which separates the two marks: the origin on row 8 is
  // coloured through its name up to column 68, and the cursor mark moves to row 5.
  t.state.editor.MoveTo({2, 1, 12, 2});
  DrawEditScreen(t.program);
  EXPECT_TRUE(Coloured(t, 8, 47, 68, 7, 9));
  EXPECT_TRUE(Coloured(t, 8, 69, 79, 7, 0));
  EXPECT_TRUE(Coloured(t, 5, 53, 68, 0, 4));
  for (int row : {4, 6, 7, 9, 10, 11}) EXPECT_TRUE(Coloured(t, row, 47, 68, 7, 0));

  t.state.copyBuffer.locked = false;
  DrawEditScreen(t.program);
  // The notice was on this row in the previous drawing, so the padding to 77 cells proves that the
  // redraw blanks it and leaves the frame at column 80 standing.
  EXPECT_EQ(t.Row(21, 3, 80), Padded(line, 77) + "\xb3");

  // Another memo, user or bank than the origin's: no row is marked, the line stays.
  for (Position elsewhere : {Position{1, 1, 12, 2}, Position{2, 2, 12, 2}, Position{2, 1, 11, 2}}) {
    // Each of the three places differs from the origin in one of memo, user and bank, besides the
    // sound, so a drawing that forgot to compare any one of them would colour row 8 and fail.
    t.state.editor.MoveTo(elsewhere);
    DrawEditScreen(t.program);
    // Only the number columns are checked, because the name on row 5 carries the cursor mark for
    // sound 2.
    for (int row = 4; row <= 11; ++row) EXPECT_TRUE(Coloured(t, row, 47, 52, 7, 0)) << elsewhere;
    EXPECT_EQ(t.Row(21, 3, 58), line);
  }
}

TEST(EditScreenDrawing, SearchStatusOnlyWhileSearchHit) {
  TestProgram t;
  PutMemos(t, 1);
  t.state.editor.searchHit = true;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(23), Padded("s = further search", 80));
  EXPECT_TRUE(Coloured(t, 23, 1, 18, 7, 0));
  t.state.editor.searchHit = false;
  DrawEditScreen(t.program);
  // Row 23 held the hint a moment ago, so the drawing has to clear the row and not merely skip
  // writing it.
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
}

TEST(EditScreenDrawing, NameBytesReachTheModelUnchanged) {
  TestProgram t;
  PutMemos(t, 1);
  t.state.editor.MoveTo({1, 1, 1, 1});
  // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
  // the B and e of Bell are such digits. The explicit length carries the string past the zero
  // byte, where a plain C string would end; it counts 16 bytes, up to the end of "tail".
  std::string name(
      "\x07"
      "Bell\x1b\x00\x0d\x0a\x84\xf5 tail  ",
      16);
  // Index 2 is bank 2 of user 1, shown on row 5. The cursor is on bank 1, so this is an ordinary
  // unmarked row.
  t.state.memoTable.memos[1].bankNames[2] = name;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(5, 8, 23), name);
  EXPECT_EQ(t.Row(5, 24, 46), std::string(23, ' '));  // no control byte moved the cursor
}

TEST(EditScreenDrawing, LongFileNameStaysOnItsRow) {
  TestProgram t;
  PutMemos(t, 1);
  // More characters than the 80 x 25 = 2000 cells of the screen, so a name written without
  // clipping would run over the rows below and scroll the picture.
  t.state.memoTable.memos[1].fileName = std::string(3000, 'x');
  t.state.editor.MoveTo({1, 1, 1, 1});
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(1, 45, 60), "      Edit      ");  // nothing scrolled
  EXPECT_EQ(t.At(2, 80).ch, 0xb3);
  EXPECT_EQ(t.Row(2, 3, 17), "MEMO: 1 of 1 (x");
  // The row directly below the heading is the first that an overflowing name would reach.
  EXPECT_EQ(t.Row(3), kFrameRow);
  // These gaps, after the bank name and after the sound name, would still show an x if the name
  // had spilled into the lists.
  EXPECT_EQ(t.Row(4, 24, 46), std::string(23, ' '));
  EXPECT_EQ(t.Row(4, 69, 80), std::string(11, ' ') + "\xb3");
}

TEST(EditScreenLoop, DrawsBeforeEveryKeyAndLeavesOnEscape) {
  TestProgram t;
  PutMemos(t, 2);
  t.state.editor.MoveTo({1, 1, 1, 1});
  // Has to be on before the loop runs, since the console then holds only the last picture. One
  // snapshot belongs to each key: [0] before DN, [1] after DN and before m, [2] after m and before
  // ESC.
  t.console.keepSnapshots = true;
  t.console.Type({"DN", "m", "ESC"});
  EditScreen(t.program);  // returns on Escape; a missed Escape would run out of keys and throw
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  // DN moved the sound from 1 to 2 and m moved the memo from 1 to 2; changing the memo keeps user,
  // bank and sound.
  EXPECT_EQ(testing::Cursor(t.state), (Position{2, 1, 1, 2}));
  // An assertion that ends the test, because the lines below index the snapshots up to [2].
  ASSERT_EQ(t.console.snapshots.size(), 3u);
  const TextScreen& afterDown = t.console.snapshots[1];
  EXPECT_EQ(afterDown.At(5, 53).bg, 4);
  // Row 4 held the mark before DN, so the mark has moved and was not just added on row 5.
  EXPECT_EQ(afterDown.At(4, 53).bg, 0);
  EXPECT_EQ(afterDown.Text(2, 3, 9), "MEMO: 1");
  EXPECT_EQ(t.console.snapshots[2].Text(2, 3, 9), "MEMO: 2");
  // The names must follow the memo too: the heading alone could change while the list still showed
  // memo 1.
  EXPECT_EQ(t.console.snapshots[2].Text(4, 53, 68), SoundNameFor(2, 1, 1, 1));
}

}  // namespace
}  // namespace velmorant
