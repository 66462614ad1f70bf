#include "editor/edit_screen.h"

#include <gtest/gtest.h>

#include "editor/editor_fixture.h"
#include "shell/screen.h"

namespace velmorant {
namespace {

using testing::BankNameFor;
using testing::Position;
using testing::PutMemos;
using testing::SetCursor;
using testing::SetOrigin;
using testing::SoundNameFor;
using testing::TestProgram;

// Whether every cell of a row between two columns has the colour pair.
::testing::AssertionResult Coloured(const TestProgram& t, int row, int first, int last, int fg,
                                    int bg) {
  for (int c = first; c <= last; ++c) {
    Cell cell = t.At(row, c);
    if (cell.fg != fg || cell.bg != bg)
      return ::testing::AssertionFailure() << "row " << row << " column " << c << " is "
                                           << int(cell.fg) << " on " << int(cell.bg);
  }
  return ::testing::AssertionSuccess();
}

std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text;
  out.resize(width, ' ');
  return out;
}

const std::string kFrameRow = "\xb3" + std::string(78, ' ') + "\xb3";

TEST(EditScreenDrawing, LoadedMemoLayoutAndColours) {
  TestProgram t;
  PutMemos(t, 3);
  t.PutMemo(1, "BANKS.tm", 7);
  SetCursor(t.state, {1, 2, 12, 5});
  DrawEditScreen(t.program);

  EXPECT_EQ(t.Row(1, 45, 60), "      Edit      ");
  EXPECT_EQ(t.Row(22), Padded(" ESC=End  F1=Help  ENTER=Function  m/M=Memo  U=User 1/2  "
                              "P=Print  PgUP/DN  UP/DN",
                              80));
  EXPECT_EQ(t.Row(2, 1, 31), Padded("\xb3 MEMO: 1 of 3 (BANKS.tm)", 31));
  EXPECT_EQ(t.Row(2, 32, 49), Padded("USER 2 ", 18));
  EXPECT_EQ(t.Row(2, 50, 80), Padded("SOUNDS", 30) + "\xb3");
  EXPECT_TRUE(Coloured(t, 2, 2, 79, 7, 0));

  for (int bank = 1; bank <= 16; ++bank) {
    const int row = 3 + bank;
    SCOPED_TRACE(bank);
    EXPECT_EQ(t.Row(row, 1, 7), "\xb3 " + Padded(FormatNumber(bank), 5));
    EXPECT_EQ(t.Row(row, 8, 23), BankNameFor(7, 2, bank));
    EXPECT_TRUE(Coloured(t, row, 2, 7, 7, 0));
    if (bank == 12)
      EXPECT_TRUE(Coloured(t, row, 8, 23, 0, 4));
    else
      EXPECT_TRUE(Coloured(t, row, 8, 23, 7, 0));
    EXPECT_TRUE(Coloured(t, row, 24, 46, 7, 0));
    EXPECT_EQ(t.At(row, 80).ch, 0xb3);
  }
  for (int sound = 1; sound <= 8; ++sound) {
    const int row = 3 + sound;
    SCOPED_TRACE(sound);
    EXPECT_EQ(t.Row(row, 47, 52), Padded(FormatNumber(sound), 6));
    EXPECT_EQ(t.Row(row, 53, 68), SoundNameFor(7, 2, 12, sound));
    EXPECT_EQ(t.Row(row, 69, 79), std::string(11, ' '));
    EXPECT_TRUE(Coloured(t, row, 47, 52, 7, 0));
    EXPECT_TRUE(Coloured(t, row, 53, 68, sound == 5 ? 0 : 7, sound == 5 ? 4 : 0));
  }
  for (int row = 12; row <= 19; ++row) EXPECT_EQ(t.Row(row, 24, 80), std::string(56, ' ') + "\xb3");
  EXPECT_EQ(t.Row(20), "\xc3" + std::string(78, '\xc4') + "\xb4");
  EXPECT_EQ(t.Row(21), kFrameRow);  // empty buffer: no buffer line
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
  EXPECT_EQ(t.Row(24), std::string(80, ' '));
}

TEST(EditScreenDrawing, NothingLoadedShowsMemoZeroWithEmptyLists) {
  TestProgram t;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(2, 3, 31), Padded("MEMO: 0 of 0 ()", 29));
  EXPECT_EQ(t.Row(2, 32, 38), "USER 1 ");
  for (int bank = 1; bank <= 16; ++bank) {
    EXPECT_EQ(t.Row(3 + bank, 3, 7), Padded(FormatNumber(bank), 5));
    EXPECT_EQ(t.Row(3 + bank, 8, 46), std::string(39, ' ')) << bank;
    EXPECT_EQ(t.Row(3 + bank, 50, 79), std::string(30, ' ')) << bank;
    EXPECT_TRUE(Coloured(t, 3 + bank, 2, 79, 7, 0));
  }
  for (int sound = 1; sound <= 8; ++sound) EXPECT_EQ(t.Row(3 + sound, 47, 49), FormatNumber(sound));
}

TEST(EditScreenDrawing, WholeBankMarkMarksAllEightNames) {
  TestProgram t;
  PutMemos(t, 1);
  SetCursor(t.state, {1, 1, 3, kWholeBank});
  DrawEditScreen(t.program);
  for (int sound = 1; sound <= 8; ++sound) {
    EXPECT_EQ(t.Row(3 + sound, 53, 68), SoundNameFor(1, 1, 3, sound));
    EXPECT_TRUE(Coloured(t, 3 + sound, 53, 68, 0, 4));
    EXPECT_TRUE(Coloured(t, 3 + sound, 47, 52, 7, 0));
  }
  EXPECT_TRUE(Coloured(t, 6, 8, 23, 0, 4));
}

TEST(EditScreenDrawing, BufferOriginRowAndBufferLine) {
  TestProgram t;
  PutMemos(t, 2);
  SetOrigin(t.state.copyBuffer, {2, 1, 12, 5});
  t.state.copyBuffer.name = "Strings 2       ";
  t.state.copyBuffer.locked = 1;

  // The origin is also the current sound: its number keeps the origin colour.
  SetCursor(t.state, {2, 1, 12, 5});
  DrawEditScreen(t.program);
  const std::string line = "Memo 2   User 1   Bank 12   Sound 5   (Strings 2       )";
  EXPECT_EQ(t.Row(21, 3, 58 + 14), line + "      LOK=ON !");
  EXPECT_TRUE(Coloured(t, 21, 3, 58, 4, 0));
  EXPECT_TRUE(Coloured(t, 21, 59, 72, 9, 0));
  EXPECT_EQ(t.Row(21, 73, 80), std::string(7, ' ') + "\xb3");
  EXPECT_TRUE(Coloured(t, 8, 47, 52, 7, 9));
  EXPECT_TRUE(Coloured(t, 8, 53, 68, 0, 4));

  SetCursor(t.state, {2, 1, 12, 2});
  DrawEditScreen(t.program);
  EXPECT_TRUE(Coloured(t, 8, 47, 68, 7, 9));
  EXPECT_TRUE(Coloured(t, 8, 69, 79, 7, 0));
  EXPECT_TRUE(Coloured(t, 5, 53, 68, 0, 4));
  for (int row : {4, 6, 7, 9, 10, 11}) EXPECT_TRUE(Coloured(t, row, 47, 68, 7, 0));

  t.state.copyBuffer.locked = 0;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(21, 3, 80), Padded(line, 77) + "\xb3");

  // Another memo, user or bank than the origin's: no row is marked, the line stays.
  for (Position elsewhere : {Position{1, 1, 12, 2}, Position{2, 2, 12, 2}, Position{2, 1, 11, 2}}) {
    SetCursor(t.state, elsewhere);
    DrawEditScreen(t.program);
    for (int row = 4; row <= 11; ++row) EXPECT_TRUE(Coloured(t, row, 47, 52, 7, 0)) << elsewhere;
    EXPECT_EQ(t.Row(21, 3, 58), line);
  }
}

TEST(EditScreenDrawing, SearchStatusOnlyWhileSearchHit) {
  TestProgram t;
  PutMemos(t, 1);
  t.state.editor.searchHit = 1;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(23), Padded("s = further search", 80));
  EXPECT_TRUE(Coloured(t, 23, 1, 18, 7, 0));
  t.state.editor.searchHit = 0;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
}

TEST(EditScreenDrawing, NameBytesReachTheModelUnchanged) {
  TestProgram t;
  PutMemos(t, 1);
  SetCursor(t.state, {1, 1, 1, 1});
  std::string name(
      "\x07"
      "Bell\x1b\x00\x0d\x0a\x84\xf5 tail  ",
      16);
  t.state.memoTable.memos[1].bankNames[2] = name;
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(5, 8, 23), name);
  EXPECT_EQ(t.Row(5, 24, 46), std::string(23, ' '));  // no control byte moved the cursor
}

TEST(EditScreenDrawing, LongFileNameStaysOnItsRow) {
  TestProgram t;
  PutMemos(t, 1);
  t.state.memoTable.memos[1].fileName = std::string(3000, 'x');
  SetCursor(t.state, {1, 1, 1, 1});
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(1, 45, 60), "      Edit      ");  // nothing scrolled
  EXPECT_EQ(t.At(2, 80).ch, 0xb3);
  EXPECT_EQ(t.Row(2, 3, 17), "MEMO: 1 of 1 (x");
  EXPECT_EQ(t.Row(3), kFrameRow);
  EXPECT_EQ(t.Row(4, 24, 46), std::string(23, ' '));
  EXPECT_EQ(t.Row(4, 69, 80), std::string(11, ' ') + "\xb3");
}

TEST(EditScreenLoop, DrawsBeforeEveryKeyAndLeavesOnEscape) {
  TestProgram t;
  PutMemos(t, 2);
  SetCursor(t.state, {1, 1, 1, 1});
  t.console.keepSnapshots = true;
  t.console.Type({"DN", "m", "ESC"});
  EditScreen(t.program);  // returns on Escape; a missed Escape would run out of keys and throw
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  EXPECT_EQ(testing::Cursor(t.state), (Position{2, 1, 1, 2}));
  ASSERT_EQ(t.console.snapshots.size(), 3u);
  const TextScreen& afterDown = t.console.snapshots[1];
  EXPECT_EQ(afterDown.At(5, 53).bg, 4);
  EXPECT_EQ(afterDown.At(4, 53).bg, 0);
  EXPECT_EQ(afterDown.Text(2, 3, 9), "MEMO: 1");
  EXPECT_EQ(t.console.snapshots[2].Text(2, 3, 9), "MEMO: 2");
  EXPECT_EQ(t.console.snapshots[2].Text(4, 53, 68), SoundNameFor(2, 1, 1, 1));
}

}  // namespace
}  // namespace velmorant
