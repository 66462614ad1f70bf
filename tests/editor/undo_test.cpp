// Ctrl-Z and Ctrl-Y in the edit screen: each writing function undone and redone on the file
// bytes, the name tables, the cursor and the message line; across a restart; refused when the
// file has changed; the redo chain dropped by a new change; the copy buffer never touched.

#include "editor/undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "editor/edit_screen.h"
#include "editor/editor_fixture.h"
#include "editor/transfer.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Cursor;
using testing::TestProgram;

void SetCursor(ProgramState& st, const Position& at) {
  st.editor.MoveTo(at);
}

// The record the copy buffer holds, or none.
std::optional<SoundRecord> HeldSound(const CopyBuffer& b) {
  // Copies the record out of the buffer, so a value taken before a key can still be compared after
  // the buffer has been refilled.
  return b.Sound() ? std::optional(*b.Sound()) : std::nullopt;
}

// A control code is the letter's place in the alphabet: Z is 26, or 0x1a, and Y is 25, or 0x19.
const std::string kUndo = "\x1a";
const std::string kRedo = "\x19";

// Values wrap modulo 256. Seed 5 starts at 185, and its eighth byte is 185 + 77 = 262, stored as
// 6, so a name taken from this pattern contains control bytes.
Bytes Filled(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 37 + i * 11);
  return b;
}

// Names flattened in user, bank, sound order, so that the program's tables and the bytes of a file
// can be compared with ==.
struct Names {
  std::vector<std::string> banks, sounds;
  bool operator==(const Names&) const = default;
};

Names TableNames(const Memo& m) {
  // Entry 0 of the tables is skipped because their indexes start at 1. In the result the first
  // name is at 0, so a table index has to be lowered by one.
  return {{m.bankNames.begin() + 1, m.bankNames.end()},
          {m.soundNames.begin() + 1, m.soundNames.end()}};
}

// The names as loading the file gives them (sound names' bytes below 32 as blanks).
Names FileNames(const Bytes& file) {
  // The names are cut from the raw bytes at the known positions, not by the program's loader, so a
  // wrong index there cannot cancel itself out in the comparison.
  Names n;
  for (int user = 1; user <= 2; ++user)
    for (int bank = 1; bank <= 16; ++bank) {
      const auto b = file.begin() + (testing::KnownBankNamePosition(user, bank) - 1);
      n.banks.emplace_back(b, b + kNameLength);
    }
  for (int user = 1; user <= 2; ++user)
    for (int bank = 1; bank <= 16; ++bank)
      for (int sound = 1; sound <= 8; ++sound) {
        const auto s = file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1);
        std::string name(s, s + kNameLength);
        // The cast matters where char is signed: a byte such as 0xe5 would be negative, count as
        // less than 32 and turn into a blank. Bank names are taken unchanged.
        for (char& c : name)
          if (static_cast<unsigned char>(c) < 32) c = ' ';
        n.sounds.push_back(name);
      }
  return n;
}

// Two memos from two files let a swap cross files, and pad.snd and the patterned clear template
// give Load and Clear recognisable bytes to write.
struct UndoRedo : testing::EditScreenTest {
  UndoRedo() {
    t.PutMemo(1, "M1.tm", 1);
    t.PutMemo(2, "M2.tm", 2);
    Bytes pad = Filled(kRecordLength, 6);
    pad[3] = 7;  // a control byte in the name
    TestProgram::WriteFile(t.Dir() / "pad.snd", pad);
    const Bytes clear = Filled(kRecordLength, 5);
    std::copy(clear.begin(), clear.end(), t.state.clearTemplate.bytes.begin());
  }
  std::vector<Bytes> Files() const { return {File("M1.tm"), File("M2.tm")}; }
  const Memo& MemoAt(int m) const { return t.state.memoTable.memos[static_cast<std::size_t>(m)]; }
};

// One writing function as typed in the edit screen. An empty arrange is skipped, the keys run with
// the cursor at `at`, and summary is the text expected after both "Undone: " and "Redone: ".
struct FunctionCase {
  const char* label;
  Position at;
  std::function<void(UndoRedo&)> arrange;  // the buffer, where one is needed
  std::vector<std::string> keys;
  std::string summary;
  Position back;  // where undo puts the cursor
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// output would be a dump of the struct's bytes.
void PrintTo(const FunctionCase& c, std::ostream* out) {
  *out << c.label;
}

// Leaves the cursor at `from`, so the caller has to place it again before typing keys.
void CopyFrom(UndoRedo& f, Position from) {
  SetCursor(f.t.state, from);
  CopySound(f.p);
}

class UndoEachFunction : public UndoRedo, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(UndoEachFunction, UndoGivesTheOldBytesAndRedoTheNewOnes) {
  const FunctionCase& c = GetParam();
  const std::vector<Bytes> before = Files();
  const Names names1 = TableNames(MemoAt(1)), names2 = TableNames(MemoAt(2));
  if (c.arrange) c.arrange(*this);
  SetCursor(t.state, c.at);
  Keys(c.keys);
  const std::vector<Bytes> after = Files();
  // Without this check a function that did nothing would pass, as the old and new bytes would be
  // equal.
  ASSERT_NE(after, before) << "the function changed nothing";

  Keys({"PGDN", "m"});  // the cursor elsewhere
  // Taken after the function and just before undo, because a swap re-reads the buffer itself. The
  // comparison below then covers undo alone.
  const CopyBuffer buffer = t.state.copyBuffer;
  Keys({kUndo});
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(TableNames(MemoAt(1)), names1);
  EXPECT_EQ(TableNames(MemoAt(2)), names2);
  EXPECT_EQ(Cursor(t.state), c.back);
  EXPECT_EQ(Message(), "Undone: " + c.summary);
  EXPECT_EQ(LastSound(), SoundEvent::Tone(1000));
  EXPECT_EQ(HeldSound(t.state.copyBuffer), HeldSound(buffer));

  Keys({"PGUP", kRedo});
  EXPECT_EQ(Files(), after);
  // After redo the table must match the file, not what the function first showed. Clear puts a
  // fixed name in the table, while redo shows the template's own name bytes, as loading the file
  // would.
  EXPECT_EQ(TableNames(MemoAt(1)), FileNames(after[0]));
  EXPECT_EQ(TableNames(MemoAt(2)), FileNames(after[1]));
  EXPECT_EQ(Cursor(t.state), c.back);
  EXPECT_EQ(Message(), "Redone: " + c.summary);
  EXPECT_EQ(LastSound(), SoundEvent::Tone(1000));
  // The screen shows the names of the file: the sound list of the cursor's bank.
  const int row = 3 + (c.back.sound == 0 ? 1 : c.back.sound);
  // Sound 4 is on row 7 and sound 8 on row 11. Columns 53 to 68 hold the 16 characters of the
  // name.
  EXPECT_EQ(t.Row(row, 53, 68), MemoAt(c.back.memo)
                                    .soundNames[static_cast<std::size_t>(
                                        SoundIndex(c.back.user, c.back.bank, c.back.sound))]);

  Keys({kRedo});
  EXPECT_EQ(Message(), "Nothing to redo");
  EXPECT_EQ(LastSound(), SoundEvent::Beep());
  EXPECT_EQ(Files(), after);
}

// NameBank starts on sound 2 but comes back on sound 1, since its change belongs to the bank and
// not to one sound. In the other cases the cursor returns to the place where the function ran.
INSTANTIATE_TEST_SUITE_P(Functions, UndoEachFunction,
                         ::testing::Values(FunctionCase{"NameBank",
                                                        {1, 1, 3, 2},
                                                        nullptr,
                                                        {"RET", "1", "TAB", "Abc", "RET"},
                                                        "Name Bank, M1.tm 1 03",
                                                        {1, 1, 3, 1}},
                                           FunctionCase{"NameSound",
                                                        {1, 2, 9, 4},
                                                        nullptr,
                                                        {"RET", "2", "TAB", "Xy", "RET"},
                                                        "Name Sound, M1.tm 2 09 4",
                                                        {1, 2, 9, 4}},
                                           FunctionCase{"InsertSound",
                                                        {1, 1, 3, 2},
                                                        [](UndoRedo& f) {
                                                          CopyFrom(f, {2, 2, 16, 8});
                                                        },
                                                        {"RET", "4"},
                                                        "Insert Sound, M1.tm 1 03 2",
                                                        {1, 1, 3, 2}},
                                           FunctionCase{"SwapAcrossFiles",
                                                        {1, 1, 3, 2},
                                                        [](UndoRedo& f) {
                                                          // The summary names the cursor's place first and the
                                                          // buffer's origin second. Undo has to restore one
                                                          // record in each file.
                                                          CopyFrom(f, {2, 2, 16, 8});
                                                        },
                                                        {"RET", "5"},
                                                        "Swap Sound, M1.tm 1 03 2 / M2.tm 2 16 8",
                                                        {1, 1, 3, 2}},
                                           FunctionCase{"SwapWithinAFile",
                                                        {1, 1, 3, 2},
                                                        [](UndoRedo& f) {
                                                          // Both records lie in M1.tm here, so a single undo
                                                          // has to restore two places in one file.
                                                          CopyFrom(f, {1, 1, 5, 4});
                                                        },
                                                        {"RET", "5"},
                                                        "Swap Sound, M1.tm 1 03 2 / M1.tm 1 05 4",
                                                        {1, 1, 3, 2}},
                                           FunctionCase{"ClearSound",
                                                        {2, 2, 16, 8},
                                                        nullptr,
                                                        {"RET", "6"},
                                                        "Clear Sound, M2.tm 2 16 8",
                                                        {2, 2, 16, 8}},
                                           FunctionCase{"LoadSound",
                                                        {1, 1, 3, 2},
                                                        nullptr,
                                                        {"RET", "7", "pad.snd", "RET"},
                                                        "Load Sound, M1.tm 1 03 2",
                                                        {1, 1, 3, 2}}),
                         [](const ::testing::TestParamInfo<FunctionCase>& c) {
                           // The label becomes part of the test name, so it must be unique and
                           // made of letters, digits or underscores.
                           return c.param.label;
                         });

TEST_F(UndoRedo, NothingToUndoOrRedo) {
  Keys({kUndo});
  EXPECT_EQ(Message(), "Nothing to undo");
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Beep()});
  Keys({kRedo});
  EXPECT_EQ(Message(), "Nothing to redo");
  Keys({"DN"});
  EXPECT_EQ(Message(), "") << "the message lasts until the next key";
}

TEST_F(UndoRedo, ANewChangeAfterAnUndoDropsTheRedoChain) {
  const Bytes start = File("M1.tm");
  CopyFrom(*this, {2, 1, 1, 1});
  SetCursor(t.state, {1, 1, 1, 1});
  Keys({"RET", "4", "DN", "RET", "4"});  // Insert at sounds 1 and 2
  const Bytes afterTwo = File("M1.tm");
  // Undo puts the cursor back on sound 2, so two steps down reach sound 4. The chain then holds
  // Insert at 1 followed by Clear at 4; the undone insert at 2 must not turn up again.
  Keys({kUndo, "DN", "DN", "RET", "6"});  // undo the second, Clear sound 4
  Keys({kRedo});
  EXPECT_EQ(Message(), "Nothing to redo");
  Keys({kUndo});
  EXPECT_EQ(Message(), "Undone: Clear Sound, M1.tm 1 01 4");
  Keys({kUndo});
  EXPECT_EQ(Message(), "Undone: Insert Sound, M1.tm 1 01 1");
  EXPECT_EQ(File("M1.tm"), start);
  Keys({kUndo});
  EXPECT_EQ(Message(), "Nothing to undo");
  // Shows that the inserts really changed the file, so that getting back to `start` means
  // something.
  EXPECT_NE(afterTwo, start);
}

struct ChangedCase {
  const char* label;
  std::function<void(const fs::path&)> change;
};

void PrintTo(const ChangedCase& c, std::ostream* out) {
  *out << c.label;
}

class UndoRefused : public UndoRedo, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(UndoRefused, WhenTheFileHasChangedNothingIsWritten) {
  const fs::path m1 = t.Dir() / "M1.tm";
  CopyFrom(*this, {2, 1, 1, 1});
  SetCursor(t.state, {1, 1, 3, 2});
  Keys({"RET", "4"});
  GetParam().change(m1);
  // One case removes the file. There is nothing to read then, and undo must not create it again.
  const bool exists = fs::exists(m1);
  const Bytes now = exists ? File("M1.tm") : Bytes{};
  Keys({kUndo});
  EXPECT_EQ(Message(), "Cannot undo: M1.tm has changed");
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Beep()});
  EXPECT_EQ(fs::exists(m1), exists) << "no file is made";
  if (exists) {
    EXPECT_EQ(File("M1.tm"), now);
  }
  // The insert is the single recorded change, so if the refusal used it up, this key would report
  // that there is nothing to undo.
  Keys({kUndo});
  EXPECT_EQ(Message(), "Cannot undo: M1.tm has changed") << "the change stays next in line";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoRefused,
    ::testing::Values(
        ChangedCase{"ABytePutInTheRecord",
                    [](const fs::path& f) {
                      Bytes b = TestProgram::ReadFile(f);
                      // One flipped bit inside the inserted record is enough, as the record no
                      // longer holds what the insert wrote.
                      b[static_cast<std::size_t>(testing::KnownRecordPosition(1, 3, 2)) + 100] ^= 1;
                      TestProgram::WriteFile(f, b);
                    }},
        ChangedCase{"ReplacedByACopy",
                    [](const fs::path& f) {
                      // Made while the old file still exists, so it has another
                      // inode.
                      fs::path copy = f;
                      copy += ".copy";
                      TestProgram::WriteFile(copy, TestProgram::ReadFile(f));
                      // The bytes are the same after the rename, so the refusal has to come from
                      // the file being a different one on disk.
                      fs::rename(copy, f);
                    }},
        ChangedCase{"Removed", [](const fs::path& f) { fs::remove(f); }}),
    [](const ::testing::TestParamInfo<ChangedCase>& c) { return c.param.label; });

TEST_F(UndoRedo, RedoIsRefusedWhenTheFileChangedAfterTheUndo) {
  SetCursor(t.state, {1, 1, 3, 2});
  Keys({"RET", "6", kUndo});
  Bytes b = File("M1.tm");
  // The byte belongs to the record that redo would overwrite. The whole file is compared
  // afterwards, so this outside change must survive the refusal.
  b[static_cast<std::size_t>(testing::KnownRecordPosition(1, 3, 2))] ^= 1;
  TestProgram::WriteFile(t.Dir() / "M1.tm", b);
  Keys({kRedo});
  EXPECT_EQ(Message(), "Cannot redo: M1.tm has changed");
  EXPECT_EQ(File("M1.tm"), b);
}

// Undo reaches back into earlier runs of the program: a setup loads the files again.
TEST_F(UndoRedo, UndoAcrossARestart) {
  const Bytes before = File("M1.tm");
  CopyFrom(*this, {2, 2, 16, 8});
  SetCursor(t.state, {1, 1, 3, 2});
  Keys({"RET", "4"});
  ASSERT_NE(File("M1.tm"), before);

  // After the restart the change has to be found in the journal on disk, and the files are loaded
  // again through the setup written below.
  t.Restart();
  std::string setup = " 2 \r\nM1.tm\r\nM2.tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  TestProgram::WriteText(t.Dir() / "S.SET", setup);
  t.console.keepSnapshots = true;
  t.console.Type({"3", "RET", "S", "RET", "2", "RET", kUndo, "ESC", "ESC"});
  t.Run();
  EXPECT_EQ(File("M1.tm"), before);
  // The last snapshot comes after the edit screen has been left, so the one before it still shows
  // the undo message. That message is 34 characters long, hence columns 1 to 34.
  const TextScreen& edit = t.console.snapshots[t.console.snapshots.size() - 2];
  EXPECT_EQ(edit.Text(23, 1, 34), "Undone: Insert Sound, M1.tm 1 03 2");
  EXPECT_EQ(Cursor(t.state), (Position{1, 1, 3, 2}));
  EXPECT_EQ(TableNames(MemoAt(1)), FileNames(before));
}

// Every memo loaded from the file shows what undo wrote; the cursor stays in the memo it is in
// when that is one of them, and finds the change from a memo without a file or the whole-bank
// mark.
TEST_F(UndoRedo, EveryMemoOfTheFileIsUpdatedAndTheCursorFindsTheChange) {
  t.state.memoTable.memos[3] = t.state.memoTable.memos[1];  // memo 3 is loaded from M1.tm too
  t.state.memoTable.memoCount = 3;
  SetCursor(t.state, {1, 2, 5, 6});
  Keys({"RET", "6"});
  // Table indexes run by user, bank and sound, so 2, 5, 6 is 128 + 4 * 8 + 6 = 166. One is taken
  // off because TableNames drops entry 0.
  EXPECT_EQ(TableNames(MemoAt(1)).sounds[SoundIndex(2, 5, 6) - 1], "   * CLEAR *    ");
  // Memo 3 shares the file, so undo keeps the cursor in it and moves just the user, bank and sound
  // to the change.
  SetCursor(t.state, {3, 1, 1, kWholeBank});
  Keys({kUndo});
  EXPECT_EQ(Cursor(t.state), (Position{3, 2, 5, 6}));
  EXPECT_EQ(TableNames(MemoAt(1)), FileNames(File("M1.tm")));
  EXPECT_EQ(TableNames(MemoAt(3)), FileNames(File("M1.tm")));
  // Memo 0 has no file, so redo goes to memo 1, the first of the two loaded from M1.tm.
  SetCursor(t.state, {0, 1, 1, 1});
  Keys({kRedo});
  EXPECT_EQ(Cursor(t.state), (Position{1, 2, 5, 6}));
  EXPECT_EQ(Message(), "Redone: Clear Sound, M1.tm 2 05 6");
}

// With the lock on, every other key re-reads the buffer; undo and redo leave it as it is.
TEST_F(UndoRedo, TheCopyBufferIsNeverTouched) {
  SetCursor(t.state, {1, 1, 2, 3});
  CopySound(p);
  const std::optional<SoundRecord> original = HeldSound(t.state.copyBuffer);
  Keys({"L", "RET", "6", "x"});  // lock, clear the origin, a key that re-reads the buffer
  const std::optional<SoundRecord> cleared = HeldSound(t.state.copyBuffer);
  // The buffer must differ from the first copy by now, or the next checks could not tell an
  // untouched buffer from a re-read one.
  ASSERT_NE(cleared, original);
  Keys({kUndo});
  EXPECT_EQ(Message(), "Undone: Clear Sound, M1.tm 1 02 3");
  EXPECT_EQ(HeldSound(t.state.copyBuffer), cleared);
  EXPECT_TRUE(t.state.copyBuffer.locked);
  // An ordinary key re-reads the origin, where undo has put the old record back, so the buffer
  // returns to the first copy.
  Keys({"x"});
  EXPECT_EQ(HeldSound(t.state.copyBuffer), original);
}

TEST_F(UndoRedo, WithoutAJournalTheChangeGoesAheadAndTheMessageSaysSoOnce) {
  // A regular file stands where a folder is needed. Nothing can be created below it, and the
  // system answers with "Not a directory".
  TestProgram::WriteFile(t.Dir() / "plain", Bytes(1, 0));
  t.state.journal.directory = (t.Dir() / "plain" / "velmorant").string();
  const Bytes before = File("M1.tm");
  SetCursor(t.state, {1, 1, 3, 2});
  Keys({"RET", "6"});
  EXPECT_NE(File("M1.tm"), before);
  // The notice is put before the function's own message, and the tone still sounds because the
  // change itself succeeded.
  EXPECT_EQ(Message(), "Undo not available: Not a directory  Cleared M1.tm 1 03 2");
  EXPECT_EQ(LastSound(), SoundEvent::Tone(1000));
  Keys({"DN", "RET", "6"});
  EXPECT_EQ(Message(), "Cleared M1.tm 1 03 3");
  // Neither Clear was recorded, so undo finds no entry even though the file has changed twice.
  Keys({kUndo});
  EXPECT_EQ(Message(), "Nothing to undo");
}

}  // namespace
}  // namespace velmorant
