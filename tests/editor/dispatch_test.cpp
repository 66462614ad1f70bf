/*
 * Tests what single keys do on the edit screen: moving, bookmarks, the whole-bank mark, the lock
 * and the function line that RET opens. A test sets up a fresh program with memos, places the
 * cursor, passes a key to HandleEditKey and checks cursor, buffer, tones, screen or files. Further
 * keys that a function reads itself must be queued on the console before that call, and the number
 * left pending shows how far the reading went. Many tests compare a World captured before the key
 * with one captured after it; where the cursor may move, they put the old cursor back first.
 */
#include "editor/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/edit_screen.h"
#include "editor/editor_fixture.h"
#include "shell/screen.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::Cursor;
using testing::TestProgram;

// The whole-bank mark takes the place of a sound number, which otherwise runs from 1 to 8.
constexpr int W = kWholeBank;
// The first piece is padded to exactly 80 characters and fills row 23; the 68 characters after it
// go on row 24. The tests split the string at 80, so the padding must stay.
const std::string kFunctionLine =
    "1=Name Bank    2=Name Sound  3=Copy Sound  4=Insert Sound  5=Swap Sound         "
    "6=Clear Sound  7=Load Sound  8=Save Sound  9=Search        0=Compare";

// 159 blanks, the same length that MessageArea returns: a full row 23 and columns 1 to 79 of row
// 24.
const std::string kBlankMessageArea = std::string(80, ' ') + std::string(79, ' ');

std::string MessageArea(const TextScreen& s) {
  return s.Text(23) + s.Text(24, 1, 79);
}

// Everything a key could change besides the screen: state, bookmarks, buffer, files.
struct World {
  Position cursor;
  bool searchHit;
  std::vector<Position> slots;
  Position origin;
  std::string bufferName;
  // Empty when the buffer holds no single sound.
  std::optional<SoundRecord> bufferData;
  bool locked;
  std::vector<std::string> names;
  std::vector<Bytes> files;
  // Compares member by member, so a field added here takes part by itself, but only tells
  // something once Capture fills it.
  bool operator==(const World&) const = default;
};

// Copies the values out of the program, so a World stays as it was while later keys change the
// state. File contents are read back from disk, which also shows a write that left the names in
// memory untouched.
World Capture(const TestProgram& t) {
  const ProgramState& st = t.state;
  // The initializers go by position and must follow the order of the fields in World. The three
  // lists start empty and are filled by the loops below.
  World w{Cursor(st),
          st.editor.searchHit,
          {},
          st.copyBuffer.origin,
          st.copyBuffer.name,
          st.copyBuffer.Sound() ? std::optional(*st.copyBuffer.Sound()) : std::nullopt,
          st.copyBuffer.locked,
          {},
          {}};
  for (const Bookmark& b : st.bookmarks.slots) w.slots.push_back(b);
  // Memos count from 1, so the loop runs up to and including memoCount.
  for (int m = 1; m <= st.memoTable.memoCount; ++m) {
    const Memo& memo = st.memoTable.memos[static_cast<std::size_t>(m)];
    for (const auto& n : memo.bankNames) w.names.push_back(n);
    for (const auto& n : memo.soundNames) w.names.push_back(n);
    w.files.push_back(TestProgram::ReadFile(t.Dir() / memo.fileName));
  }
  return w;
}

// Positions read memo, user, bank, sound. A step past sound 8 goes to the next bank, past bank 16
// to the next user, and past user 2 to the next memo. At the end of the last memo the cursor
// returns to the start of that same memo: {3, 2, 16, 8} gives {3, 1, 1, 1}, not memo 1.
TEST(FurtherSearchKey, MovesOneSoundOnWithCarryBeforeAnySearch) {
  struct Case {
    std::string key;
    Position from;
    Position to;
  };
  const Case cases[] = {
      {"s", {1, 1, 4, 3}, {1, 1, 4, 4}},  {"S", {1, 1, 1, 8}, {1, 1, 2, 1}},
      {"s", {1, 1, 16, 8}, {1, 2, 1, 1}}, {"s", {1, 2, 16, 8}, {2, 1, 1, 1}},
      {"S", {3, 2, 16, 8}, {3, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    TestProgram t;
    testing::PutMemos(t, 3);
    t.state.editor.MoveTo(c.from);
    World before = Capture(t);
    EXPECT_TRUE(HandleEditKey(t.program, c.key));
    EXPECT_EQ(Cursor(t.state), c.to) << c.key << c.from;
    World after = Capture(t);
    // With the old cursor put back, one comparison covers the whole rest of the state.
    after.cursor = before.cursor;
    EXPECT_EQ(after, before) << "only the cursor may change";
    EXPECT_TRUE(t.console.Sounds().empty());
  }
}

TEST(SearchStatus, AnyOtherKeyEndsTheFurtherSearchState) {
  for (std::string key : {"x", "DN", "F2", "0", "m", "ESC"}) {
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo({1, 1, 1, 1});
    t.state.editor.searchHit = true;
    DrawEditScreen(t.program);
    ASSERT_EQ(t.Row(23, 1, 18), "s = further search");
    // 100 characters overrun the 80 of row 23, so the check below proves that both rows are
    // cleared.
    MessageLine(t.program, std::string(100, 'z'));
    // The result tells whether editing goes on: only ESC gives false among these keys.
    EXPECT_EQ(HandleEditKey(t.program, key), key != "ESC");
    EXPECT_FALSE(t.state.editor.searchHit) << key;
    EXPECT_EQ(MessageArea(t.console.Screen()), kBlankMessageArea) << key;
    // The hint is drawn from searchHit, so a second drawing shows that it does not come back.
    DrawEditScreen(t.program);
    EXPECT_EQ(t.Row(23), std::string(80, ' ')) << key;
  }
}

TEST(EditKeys, EscapeLeavesAndKeysWithoutActionDoNothing) {
  TestProgram t;
  testing::PutMemos(t, 2);
  t.state.editor.MoveTo({2, 1, 3, 4});
  t.state.bookmarks.slots[1] = {1, 1, 1, 1};
  World before = Capture(t);
  // The length 2 is needed for the key that starts with a null byte; without it the string would
  // end before its first character.
  for (const std::string& key :
       std::vector<std::string>{"F2", "F10", "0", "x", "~", std::string("\0K", 2), "\x84"}) {
    EXPECT_TRUE(HandleEditKey(t.program, key));
    EXPECT_EQ(Capture(t), before) << key;
  }
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_FALSE(HandleEditKey(t.program, "ESC"));
  EXPECT_EQ(Capture(t), before);
}

// Pasted text on the edit screen is no keys: no bookmark, memo switch, print, lock or
// function runs, and the key after it is handled as usual.
TEST(EditKeys, APasteIsIgnoredWhole) {
  TestProgram t;
  testing::PutMemos(t, 2);
  t.state.editor.MoveTo({1, 1, 3, 4});
  // Slot 2 is set so that a 2 taken from the pasted text as a key would visibly move the cursor.
  t.state.bookmarks.slots[1] = {2, 2, 2, 2};
  World before = Capture(t);
  t.console.PushKey(Key::Paste("2!\"\xf5mMUPLS1234"));
  t.console.Type({"DN"});
  t.console.PushKey(Key::Paste("u"));
  // Runs the whole screen loop, since the pastes have to arrive through the console like typed
  // keys. Only DN between them acts, moving sound 4 to 5.
  t.Call([](Program& p) { EditScreen(p); });
  World after = Capture(t);
  EXPECT_EQ(after.cursor, (Position{1, 1, 3, 5}));
  after.cursor = before.cursor;
  EXPECT_EQ(after, before);
  EXPECT_TRUE(t.printer.jobs.empty());
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(t.console.PendingKeys(), 0u);
}

TEST(Bookmarks, EveryShiftedDigitStoresItsSlotWithATone) {
  const std::string storeKeys[] = {"!", "\"", "\xf5", "$", "%", "&", "/", "(", ")"};
  TestProgram t;
  testing::PutMemos(t, 3);
  for (int slot = 1; slot <= 9; ++slot) {
    // Gives the slots different places, as the bank alone runs from 4 to 12. Slot 1 gets memo 2,
    // user 2, bank 4, sound 2; slot 9 gets the whole-bank mark instead of a sound.
    const Position at{slot % 3 + 1, slot % 2 + 1, slot + 3, slot == 9 ? W : slot % 8 + 1};
    t.state.editor.MoveTo(at);
    t.console.ClearSounds();
    EXPECT_TRUE(HandleEditKey(t.program, storeKeys[slot - 1]));
    const Bookmark& b = t.state.bookmarks.slots[static_cast<std::size_t>(slot)];
    EXPECT_EQ(b, at) << slot;
    EXPECT_EQ(Cursor(t.state), at);
    EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(2000, 1)}) << slot;
  }
  // Recalls only after the nine stores are done. The start {1, 1, 1, 1} equals none of the stored
  // places, so a digit that did nothing would fail.
  for (int slot = 1; slot <= 9; ++slot) {
    t.state.editor.MoveTo({1, 1, 1, 1});
    EXPECT_TRUE(HandleEditKey(t.program, std::to_string(slot)));
    const Bookmark& b = t.state.bookmarks.slots[static_cast<std::size_t>(slot)];
    EXPECT_EQ(Cursor(t.state), b) << slot;
  }
  EXPECT_EQ(t.state.editor.sound, W);  // slot 9 held the whole-bank mark, stored as 99
}

// Alt+1 to Alt+9 store every slot on any layout, and the US shifted digits that are no German
// one store theirs; the German keys stay.
TEST(Bookmarks, AltDigitsAndUsShiftedDigitsStoreTheirSlots) {
  // The parentheses keep their German slots 8 and 9, although a US keyboard has ( on the 9 key; *
  // stores slot 8 as well.
  const struct {
    std::string key;
    int slot;
  } cases[] = {{"ALT1", 1}, {"ALT3", 3}, {"ALT7", 7}, {"ALT9", 9}, {"@", 2},
               {"#", 3},    {"^", 6},    {"*", 8},    {"(", 8},    {")", 9}};
  for (const auto& c : cases) {
    TestProgram t;
    testing::PutMemos(t, 3);
    const Position at{2, 2, 7, 5};
    t.state.editor.MoveTo(at);
    EXPECT_TRUE(HandleEditKey(t.program, c.key)) << c.key;
    for (int slot = 1; slot <= 9; ++slot) {
      const Bookmark& b = t.state.bookmarks.slots[static_cast<std::size_t>(slot)];
      // Both directions are checked: the named slot holds the place, and the other eight do not.
      EXPECT_EQ(b == at, slot == c.slot) << c.key << " slot " << slot;
    }
    EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(2000, 1)}) << c.key;
  }
}

TEST(Bookmarks, StoreMoveAwayAndRecall) {
  TestProgram t;
  testing::PutMemos(t, 3);
  t.state.editor.MoveTo({2, 1, 5, 3});
  // After the store at {2, 1, 5, 3} the four other keys move one field each by one, giving {3, 2,
  // 6, 4}, so the recall has to restore all four fields.
  for (std::string key : {"!", "DN", "PGDN", "U", "m"}) HandleEditKey(t.program, key);
  EXPECT_EQ(Cursor(t.state), (Position{3, 2, 6, 4}));
  t.console.ClearSounds();
  HandleEditKey(t.program, "1");
  EXPECT_EQ(Cursor(t.state), (Position{2, 1, 5, 3}));
  EXPECT_TRUE(t.console.Sounds().empty());  // recalling sounds no tone
}

TEST(Bookmarks, UnsetAndOutOfRangeSlotsDoNothing) {
  // The values sit just outside the limits: user 0 and 3, bank 0 and 17, sound -1 and 9. 98 and
  // 100 enclose the stored whole-bank mark 99, the one value above 8 that counts.
  const Bookmark unusable[] = {
      {0, 0, 0, 0},  // unset
      {1, 1, 1, 0},  // unset: sound 0
      {11, 1, 1, 1}, {-1, 1, 1, 1}, {32767, 1, 1, 1}, {1, 0, 1, 1},  {1, 3, 1, 1},   {1, 1, 0, 1},
      {1, 1, 17, 1}, {1, 1, 1, 9},  {1, 1, 1, -1},    {1, 1, 1, 98}, {1, 1, 1, 100},
  };
  for (const Bookmark& mark : unusable) {
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo({2, 2, 7, 5});
    t.state.bookmarks.slots[4] = mark;
    World before = Capture(t);
    EXPECT_TRUE(HandleEditKey(t.program, "4"));
    EXPECT_EQ(Capture(t), before) << mark;
    EXPECT_TRUE(t.console.Sounds().empty());
  }
}

// A bookmark may name a memo beyond the loaded ones: 7 of 3 is recalled, while the test above has
// 11 refused. The screen must then cope with an empty file name and blank name fields.
TEST(Bookmarks, RecallOfAMemoWithoutFileShowsEmptyLists) {
  TestProgram t;
  testing::PutMemos(t, 3);
  t.state.editor.MoveTo({1, 1, 1, 1});
  t.state.bookmarks.slots[2] = {7, 2, 3, 4};
  HandleEditKey(t.program, "2");
  EXPECT_EQ(Cursor(t.state), (Position{7, 2, 3, 4}));
  DrawEditScreen(t.program);
  EXPECT_EQ(t.Row(2, 3, 18), "MEMO: 7 of 3 () ");
  EXPECT_EQ(t.Row(6, 8, 23), std::string(16, ' '));
  EXPECT_EQ(t.Row(7, 53, 68), std::string(16, ' '));
}

TEST(FunctionLine, ShowsOnTwoRowsAndEscapeRemovesIt) {
  // None of these choices picks a function, so the line goes away and nothing else changes.
  for (std::string choice : {"ESC", "RET", "F1", "x", "UP"}) {
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo({1, 1, 2, 3});
    DrawEditScreen(t.program);
    // The console keeps a picture of the screen at each key it reads, which is the only way to see
    // the line, as it is gone when HandleEditKey returns.
    t.console.keepSnapshots = true;
    t.console.Type({choice});
    World before = Capture(t);
    EXPECT_TRUE(HandleEditKey(t.program, "RET"));
    ASSERT_EQ(t.console.snapshots.size(), 1u);
    const TextScreen& shown = t.console.snapshots[0];
    EXPECT_EQ(shown.Text(23), kFunctionLine.substr(0, 80));
    EXPECT_EQ(shown.Text(24, 1, 68), kFunctionLine.substr(80));
    EXPECT_EQ(shown.Text(24, 69, 79), std::string(11, ' '));
    EXPECT_EQ(shown.At(23, 1).fg, 3);
    EXPECT_EQ(shown.At(24, 68).fg, 3);
    EXPECT_EQ(MessageArea(t.console.Screen()), kBlankMessageArea) << choice;
    EXPECT_EQ(Capture(t), before) << choice;
    EXPECT_TRUE(t.console.Sounds().empty());
  }
}

TEST(FunctionLine, StaysWhileTheChosenFunctionStarts) {
  TestProgram t;
  testing::PutMemos(t, 1);
  t.state.editor.MoveTo({1, 1, 2, 3});
  t.console.keepSnapshots = true;
  t.console.Type({"1", "ESC"});
  HandleEditKey(t.program, "RET");
  // Two keys read mean two pictures; the check must stop the test here because the next lines use
  // the second.
  ASSERT_EQ(t.console.snapshots.size(), 2u);  // the choice, then the name field's first key
  EXPECT_EQ(t.console.snapshots[1].Text(23), kFunctionLine.substr(0, 80));
  EXPECT_EQ(t.console.snapshots[1].Text(24, 1, 68), kFunctionLine.substr(80));
}

TEST(FunctionLine, SwapAndCompareNeedAFilledBuffer) {
  for (std::string choice : {"5", "0"}) {
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo({1, 1, 2, 3});
    // Z is a marker: one pending key afterwards means that the choice was read and nothing beyond
    // it.
    t.console.Type({choice, "Z"});
    World before = Capture(t);
    HandleEditKey(t.program, "RET");
    EXPECT_EQ(Capture(t), before) << choice;
    EXPECT_TRUE(t.console.Sounds().empty()) << choice;
    EXPECT_EQ(t.console.PendingKeys(), 1u) << choice;
  }
}

// On the whole-bank mark Name Sound does nothing, and a buffer that holds one sound serves
// none of the functions that use it: no key is read, no byte of a file is read or written, no
// name or buffer field changes, nothing sounds; only the message line says why.
TEST(WholeBankMark, NameSoundAndASoundBufferDoNothing) {
  const struct {
    std::string choice;
    std::string message;
  } cases[] = {{"2", ""},
               {"4", "The buffer holds one sound: 3 on the whole bank (B) takes a bank"},
               {"5", "The buffer holds one sound: 3 on the whole bank (B) takes a bank"},
               {"0", "The buffer holds one sound: 3 on the whole bank (B) takes a bank"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo({2, 1, 4, W});
    t.state.copyBuffer.TakeOrigin({1, 1, 1, 1}, testing::SoundNameFor(1, 1, 1, 1), "M1.tm");
    // Fills the buffer directly instead of through Copy Sound, so no tone is left over from the
    // setup.
    t.state.copyBuffer.HoldSound(testing::RecordOf(0x5a));
    // The keys after the choice are what a name field would take in. Five are queued and four must
    // remain.
    t.console.Type({c.choice, "TAB", "x", "RET", "Z"});
    World before = Capture(t);
    HandleEditKey(t.program, "RET");
    EXPECT_EQ(Capture(t), before);
    EXPECT_EQ(t.console.PendingKeys(), 4u);
    EXPECT_TRUE(t.console.Sounds().empty());
    EXPECT_EQ(t.state.notice, c.message);
  }
}

// The same the other way round: a buffer that holds a bank serves no function on one sound.
TEST(WholeBankMark, ABankBufferDoesNothingOnOneSound) {
  for (std::string choice : {"4", "5", "0"}) {
    SCOPED_TRACE(choice);
    TestProgram t;
    testing::PutMemos(t, 2);
    t.state.editor.MoveTo({1, 1, 2, W});
    t.console.Type({"3"});
    HandleEditKey(t.program, "RET");  // Copy Sound on the mark: the bank
    ASSERT_EQ(t.state.copyBuffer.State(), BufferState::kBank);
    t.state.editor.MoveTo({2, 1, 4, 6});
    // The copy above sounds a tone and may leave a notice, so both are cleared before the refusal
    // is checked.
    t.console.ClearSounds();
    t.state.notice.clear();
    t.console.Type({choice, "Z"});
    World before = Capture(t);
    HandleEditKey(t.program, "RET");
    EXPECT_EQ(Capture(t), before);
    EXPECT_EQ(t.console.PendingKeys(), 1u);
    EXPECT_TRUE(t.console.Sounds().empty());
    EXPECT_EQ(t.state.notice, "The buffer holds a bank: B marks the whole bank to use it");
  }
}

// B puts the cursor on the whole-bank mark of its bank, in either case; Up and Down leave it.
TEST(WholeBankMark, BSetsItAndUpOrDownLeavesIt) {
  const struct {
    std::string key;
    int sound;
  } leave[] = {{"UP", 8}, {"DN", 1}};
  for (const auto& c : leave) {
    for (std::string b : {"B", "b"}) {
      TestProgram t;
      testing::PutMemos(t, 1);
      // Starting on sound 3 shows that leaving the mark does not return to the earlier sound: Up
      // goes to 8 and Down to 1.
      t.state.editor.MoveTo({1, 2, 7, 3});
      HandleEditKey(t.program, b);
      EXPECT_EQ(Cursor(t.state), (Position{1, 2, 7, W})) << b;
      HandleEditKey(t.program, c.key);
      EXPECT_EQ(Cursor(t.state), (Position{1, 2, 7, c.sound})) << c.key;
    }
  }
}

TEST(WholeBankMark, NamingTheBankWorks) {
  TestProgram t;
  testing::PutMemos(t, 1);
  // Read before the key runs and then patched with the new name, so the later comparison covers
  // the whole file and not just the name field.
  testing::Bytes expected = TestProgram::ReadFile(t.Dir() / "M1.tm");
  // The name is padded with blanks to the 16 characters of its field.
  const std::string name = "Drums           ";
  std::copy(name.begin(), name.end(), expected.begin() + testing::BankNameOffset(2, 4));
  t.state.editor.MoveTo({1, 2, 4, W});
  t.console.Type({"1", "TAB", "Drums", "RET"});
  HandleEditKey(t.program, "RET");
  EXPECT_EQ(t.state.memoTable.memos[1].bankNames[BankIndex(2, 4)], name);
  // The file holds the name in that bank's name field, and every other byte as it was.
  const testing::Bytes file = TestProgram::ReadFile(t.Dir() / "M1.tm");
  // The sizes must agree first, because this form of std::mismatch takes the second range to be at
  // least as long as the first.
  ASSERT_EQ(file.size(), expected.size());
  const auto differ = std::mismatch(file.begin(), file.end(), expected.begin());
  EXPECT_TRUE(differ.first == file.end())
      << "first difference at offset " << (differ.first - file.begin());
}

TEST(WholeBankMark, SearchingWorks) {
  TestProgram t;
  testing::PutMemos(t, 2);
  t.state.editor.MoveTo({2, 1, 4, W});
  // The memo names carry their place, so this text fits memo 2, user 2, bank 11, sound 6.
  t.console.Type({"9", "TAB", "Snd2-2-11-6", "RET"});
  HandleEditKey(t.program, "RET");
  EXPECT_EQ(Cursor(t.state), (Position{2, 2, 11, 6}));
  EXPECT_TRUE(t.state.editor.searchHit);
}

// On the whole-bank mark L switches the lock as on a sound: with an empty buffer it takes the
// bank first (tone 2000, then the copy's tone 1000); a filled buffer stays as it is.
TEST(WholeBankMark, LSwitchesTheLockAndAnEmptyBufferTakesTheBank) {
  struct Case {
    const char* label;
    bool filled;
  };
  const Case cases[] = {{"an empty buffer", false}, {"a filled buffer", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram t;
    testing::PutMemos(t, 1);
    if (c.filled) {
      // The copy comes from a different place than the one where L is pressed, so the origin shows
      // whether the lock took a new copy.
      t.state.editor.MoveTo({1, 2, 7, 5});
      t.console.Type({"3"});
      HandleEditKey(t.program, "RET");  // the function line, then 3: Copy Sound
      ASSERT_EQ(t.state.copyBuffer.State(), BufferState::kSound);
    }
    t.state.editor.MoveTo({1, 1, 4, W});
    t.console.ClearSounds();
    EXPECT_TRUE(HandleEditKey(t.program, "l"));
    EXPECT_TRUE(t.state.copyBuffer.locked);
    const Position origin = c.filled ? Position{1, 2, 7, 5} : Position{1, 1, 4, W};
    EXPECT_EQ(t.state.copyBuffer.origin, origin);
    EXPECT_EQ(t.state.copyBuffer.State(), c.filled ? BufferState::kSound : BufferState::kBank);
    // The order counts: the lock's tone comes before that of the copy.
    std::vector<SoundEvent> tones = {SoundEvent::Tone(2000)};
    if (!c.filled) tones.push_back(SoundEvent::Tone(1000));
    EXPECT_EQ(t.console.Sounds(), tones);
    // The second press uses the capital letter, so both cases of the key are covered, and it only
    // has to release the lock.
    EXPECT_TRUE(HandleEditKey(t.program, "L"));
    EXPECT_FALSE(t.state.copyBuffer.locked);
  }
}

}  // namespace
}  // namespace velmorant
