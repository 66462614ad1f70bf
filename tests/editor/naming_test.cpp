/*
 * Runs the bank and sound naming functions on scripted keys and checks what becomes of a name in
 * the memo table, in the memory file and, in some tests, on the screen. A typical test loads
 * memos, places the cursor, copies the old state and queues the keys before it calls the function,
 * which takes its input from that queue. The helpers find the table entry and the file position
 * from the cursor, so they point at the named entry only while the cursor stays put.
 */
#include "editor/naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/editor_fixture.h"
#include "platform/failure.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::TestProgram;

// Picks the function, its table entry and its file position together, so one test body can serve
// both kinds of name.
enum class Target { kBank, kSound };

// The name entry and the file position a naming function works on.
std::string& Entry(TestProgram& t, Target target) {
  // The result refers into the table itself: a test can write through it, and must copy it to keep
  // an old name.
  const EditorState& ed = t.state.editor;
  Memo& memo = t.state.memoTable.At(t.state.editor.memo);
  if (target == Target::kBank) return memo.bankNames[BankIndex(ed.user, ed.bank)];
  return memo.soundNames[SoundIndex(ed.user, ed.bank, ed.sound)];
}

long long NamePosition(const TestProgram& t, Target target) {
  // Positions count the first byte of the file as 1, so callers subtract 1 for an index. A sound's
  // name starts its record, hence the record position. The memo plays no part, since memos have
  // separate files with the same layout.
  const EditorState& ed = t.state.editor;
  return target == Target::kBank ? testing::KnownBankNamePosition(ed.user, ed.bank)
                                 : testing::KnownRecordPosition(ed.user, ed.bank, ed.sound);
}

void Name(TestProgram& t, Target target) {
  if (target == Target::kBank)
    NameBank(t.program);
  else
    NameSound(t.program);
}

// The file must equal `before` everywhere but the 16 bytes at `position`, which hold `name`.
void ExpectOnlyNameChanged(const Bytes& before, const Bytes& after, long long position,
                           const std::string& name) {
  // The sizes must match before the loop, which indexes both buffers by the length of `after`. A
  // failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(after.size(), before.size());
  const std::size_t first = static_cast<std::size_t>(position - 1);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= first && i < first + kNameLength) {
      // The cast matters for code page bytes above 0x7f: where char is signed, they would be
      // negative and never equal the unsigned file byte.
      ASSERT_EQ(after[i], static_cast<std::uint8_t>(name[i - first])) << "name byte " << i - first;
    } else if (after[i] != before[i]) {
      FAIL() << "byte at position " << i + 1 << " changed";
    }
  }
}

struct NamingCase {
  const char* what;
  Target target;
  Position cursor;
  std::vector<std::string> keys;
  // Padded with blanks to the full 16 characters, as both the table and the file hold it.
  std::string expected;
};

// TAB empties the field, so TAB and RET alone give 16 blanks. F1 also ends the field and adds a
// suffix: "Bass" and "-1-01-1" make 11 characters, and five blanks fill up the 16.
const NamingCase kCases[] = {
    {"bank 9 of user 2",
     Target::kBank,
     {2, 2, 9, 1},
     {"TAB", "Lead Pads", "RET"},
     "Lead Pads       "},
    {"bank 16 of user 1 ended with UP",
     Target::kBank,
     {1, 1, 16, 3},
     {"TAB", "Strings", "UP"},
     "Strings         "},
    {"sound 8 of bank 16 of user 2",
     Target::kSound,
     {2, 2, 16, 8},
     {"TAB", "Brass Stab", "RET"},
     "Brass Stab      "},
    {"sound 1 of bank 1 ended with F1",
     Target::kSound,
     {1, 1, 1, 1},
     {"Bass", "F1"},
     "Bass-1-01-1     "},
    {"a name blanked in the field",
     Target::kSound,
     {2, 1, 9, 4},
     {"TAB", "RET"},
     std::string(16, ' ')},
};

TEST(Naming, ChangesExactlyTheSixteenNameBytes) {
  for (const NamingCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo(c.cursor);
    const std::string fileName = t.state.memoTable.At(t.state.editor.memo).fileName;
    // Read after the memos are put in place and before the name is entered, so the naming function
    // accounts for any difference found later.
    const Bytes before = TestProgram::ReadFile(t.Dir() / fileName);
    t.console.Type(c.keys);
    Name(t, c.target);
    EXPECT_EQ(t.console.PendingKeys(), 0u);
    EXPECT_EQ(Entry(t, c.target), c.expected);
    EXPECT_EQ(testing::Cursor(t.state), c.cursor);  // the ending key is not handled again
    ExpectOnlyNameChanged(before, TestProgram::ReadFile(t.Dir() / fileName),
                          NamePosition(t, c.target), c.expected);
    // The other memo's file is untouched.
    const std::string other = c.cursor.memo == 1 ? "M2.tm" : "M1.tm";
    // The other file is rebuilt from its seed, 1 for M1.tm and 2 for M2.tm, so no earlier copy of
    // it is needed.
    EXPECT_EQ(TestProgram::ReadFile(t.Dir() / other),
              testing::MakeMemoryFile(other == "M1.tm" ? 1 : 2));
  }
}

TEST(Naming, CodePage850BytesAreStoredAsTyped) {
  TestProgram t;
  testing::PutMemos(t, 1);
  t.state.editor.MoveTo({1, 2, 3, 6});
  t.console.Type({"TAB"});
  // The bytes go in as single character keys, between the TAB that empties the field and the RET
  // that ends it.
  for (int b : {0x84, 0x94, 0x81, 0xe1, 0xf5})
    t.console.PushKey(Key::Char(static_cast<std::uint8_t>(b)));  // äöüß§
  t.console.Type({"RET"});
  NameSound(t.program);
  // Five typed bytes and eleven blanks. A blank is no hex digit, so it ends the escape \xf5; a
  // letter from a to f there would be read as part of it.
  const std::string expected = "\x84\x94\x81\xe1\xf5           ";
  EXPECT_EQ(Entry(t, Target::kSound), expected);
  const Bytes after = TestProgram::ReadFile(t.Dir() / "M1.tm");
  const auto at = after.begin() + (testing::KnownRecordPosition(2, 3, 6) - 1);
  EXPECT_EQ(std::string(at, at + 16), expected);
}

TEST(Naming, EscapeKeepsTableAndFile) {
  for (Target target : {Target::kBank, Target::kSound}) {
    TestProgram t;
    testing::PutMemos(t, 1);
    t.state.editor.MoveTo({1, 1, 5, 2});
    // Has to be a copy, because a reference would follow a wrongly changed entry and the
    // comparison below could not fail.
    const std::string old = Entry(t, target);
    const Bytes before = TestProgram::ReadFile(t.Dir() / "M1.tm");
    t.console.Type({"TAB", "Changed", "ESC"});
    Name(t, target);
    EXPECT_EQ(Entry(t, target), old);
    EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "M1.tm"), before);
    DrawEditScreen(t.program);
    // The lists show bank n and sound n on row n + 3: bank 5 on row 8, sound 2 on row 5. Either
    // name fills 16 columns.
    EXPECT_EQ(target == Target::kBank ? t.Row(8, 8, 23) : t.Row(5, 53, 68), old);
  }
}

TEST(Naming, EnterWithoutChangesWritesTheNameAsTheListShowsIt) {
  TestProgram t;
  testing::PutMemos(t, 1);
  t.state.editor.MoveTo({1, 2, 11, 7});
  // The file's name bytes hold a control byte that the table shows as a blank.
  const long long position = testing::KnownRecordPosition(2, 11, 7);
  Bytes file = TestProgram::ReadFile(t.Dir() / "M1.tm");
  // The fourth byte of the name: minus 1 turns the position into an index, plus 3 steps into the
  // name.
  file[static_cast<std::size_t>(position - 1 + 3)] = 0x07;
  TestProgram::WriteFile(t.Dir() / "M1.tm", file);
  // The table was loaded before the file changed, so the blank is set by hand. RET must then write
  // the entry back over the control byte, although nothing was typed.
  Entry(t, Target::kSound)[3] = ' ';
  const std::string expected = Entry(t, Target::kSound);
  t.console.Type({"RET"});
  NameSound(t.program);
  ExpectOnlyNameChanged(file, TestProgram::ReadFile(t.Dir() / "M1.tm"), position, expected);
}

TEST(Naming, FieldStandsOnTheListEntry) {
  for (Target target : {Target::kBank, Target::kSound}) {
    TestProgram t;
    testing::PutMemos(t, 1);
    t.state.editor.MoveTo({1, 1, 13, 6});
    DrawEditScreen(t.program);
    t.console.keepSnapshots = true;
    // ESC leaves the entry as it was, so the one snapshot can be compared with the table after the
    // call.
    t.console.Type({"ESC"});
    Name(t, target);
    ASSERT_EQ(t.console.snapshots.size(), 1u);
    const TextScreen& s = t.console.snapshots[0];
    // Bank 13 and sound 6 stand on rows 16 and 9, again the number plus 3.
    const int row = target == Target::kBank ? 16 : 9;
    const int column = target == Target::kBank ? 8 : 53;
    EXPECT_EQ(s.Text(row, column, column + 15), Entry(t, target));
    EXPECT_EQ(s.At(row, column).bg, 4);  // the field's cursor on its first character
    // Starts one column further on, since the cursor cell has its own background; the other 15
    // cells carry the field's colours.
    for (int c = column + 1; c < column + 16; ++c) {
      EXPECT_EQ(s.At(row, c).fg, 7);
      EXPECT_EQ(s.At(row, c).bg, 1);
    }
  }
}

TEST(Naming, FromTheFunctionLineTheEndingKeyDoesNotMoveTheCursor) {
  TestProgram t;
  testing::PutMemos(t, 1);
  t.state.editor.MoveTo({1, 1, 4, 2});
  // RET opens the function line, which takes the "1" and passes the rest to the bank name field.
  // Were PGDN handled again after ending the field, the cursor would land on bank 5.
  t.console.Type({"1", "TAB", "Keys", "PGDN"});
  HandleEditKey(t.program, "RET");
  EXPECT_EQ(testing::Cursor(t.state), (Position{1, 1, 4, 2}));
  EXPECT_EQ(Entry(t, Target::kBank), "Keys            ");
  t.console.Type({"2", "TAB", "Organ", "DN"});
  HandleEditKey(t.program, "RET");
  EXPECT_EQ(testing::Cursor(t.state), (Position{1, 1, 4, 2}));
  EXPECT_EQ(Entry(t, Target::kSound), "Organ           ");
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(7, 8, 23), "Keys            ");
  EXPECT_EQ(t.Row(5, 53, 68), "Organ           ");
}

TEST(Naming, WholeBankMarkNamesNoSound) {
  TestProgram t;
  testing::PutMemos(t, 1);
  t.state.editor.MoveTo({1, 1, 4, kWholeBank});
  const Bytes before = TestProgram::ReadFile(t.Dir() / "M1.tm");
  // A copy of the whole memo, so that a write to any sound name shows, not just one at the cursor.
  const Memo names = t.state.memoTable.memos[1];
  t.console.Type({"TAB", "RET"});
  NameSound(t.program);
  EXPECT_EQ(t.console.PendingKeys(), 2u);  // no field was opened
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames, names.soundNames);
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "M1.tm"), before);
}

// Pins the order of the two steps: the table entry is set before the file is opened, and a failed
// open does not take it back. The missing folder must not be made either.
TEST(Naming, FileThatCannotBeOpenedFailsAfterTheTableTookTheName) {
  TestProgram t;
  testing::PutMemos(t, 1);
  t.state.memoTable.memos[1].fileName = "no-such-dir/M1.tm";
  t.state.editor.MoveTo({1, 1, 2, 2});
  t.console.Type({"TAB", "New", "RET"});
  EXPECT_THROW(NameBank(t.program), Failure);
  EXPECT_EQ(Entry(t, Target::kBank), "New             ");
  EXPECT_FALSE(std::filesystem::exists(t.Dir() / "no-such-dir"));
}

// A memo without a memory file has no name to open: the failure is "Unzulässiger Dateiname",
// raised before any file is opened or made.
TEST(Naming, MemoWithoutFileFails) {
  TestProgram t;  // memo 0: no file name, empty names
  t.console.Type({"RET"});
  // Stays 0 if nothing is thrown, so a missing failure also shows in the comparison below.
  int code = 0;
  try {
    NameBank(t.program);
  } catch (const Failure& failure) {
    code = failure.Code();
  }
  // The local variable does not hide the scope of the same name, because lookup before :: ignores
  // variables.
  EXPECT_EQ(code, code::kBadFileName);
  EXPECT_TRUE(std::filesystem::is_empty(t.Dir()));
  EXPECT_EQ(t.faults.Calls(testing::FsCall::kOpen), 0);
}

}  // namespace
}  // namespace velmorant
