#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/transfer.h"
#include "editor/transfer_fixture.h"
#include "platform/failure.h"
#include "shell/screen.h"

namespace velmorant {
namespace {

using testing::SoundNameFor;
using namespace transfer_testing;

// Memo 1 from A.tm (seed 11), memo 2 from B.tm (seed 22).
struct LockMemos : TwoMemosTest {
  const CopyBuffer& buffer = t.state.copyBuffer;

  // Changes the record at a place of A.tm on disk and its name entry, as another function
  // working there since the copy would.
  Bytes ChangeInA(int user, int bank, int sound) {
    Bytes record = RecordIn(a, user, bank, sound);
    for (std::size_t i = 0; i < record.size(); i += 3)
      record[i] = static_cast<std::uint8_t>(~record[i]);
    PutRecord(a, user, bank, sound, record);
    TestProgram::WriteFile(t.Dir() / "A.tm", a);
    NameAt(t.state, 1, user, bank, sound) = "Changed name    ";
    return record;
  }
  void Keys(const std::vector<std::string>& keys) {
    t.console.Type(keys);
    t.Call([](Program& q) {
      while (true) HandleEditKey(q, ReadKey(q));
    });
  }
};

TEST_F(LockMemos, OnWithAnEmptyBufferCopiesTheCursorSoundAndOffKeepsIt) {
  PlaceCursor(t.state, 1, 2, 10, 3);
  ToggleBufferLock(p);
  EXPECT_TRUE(buffer.locked);
  EXPECT_EQ(buffer.origin.memo, 1);
  EXPECT_EQ(buffer.origin.user, 2);
  EXPECT_EQ(buffer.origin.bank, 10);
  EXPECT_EQ(buffer.origin.sound, 3);
  EXPECT_EQ(buffer.name, SoundNameFor(11, 2, 10, 3));
  EXPECT_EQ(BufferBytes(buffer), RecordIn(a, 2, 10, 3));
  EXPECT_EQ(t.console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Tone(2000), SoundEvent::Tone(1000)}));

  t.console.ClearSounds();
  o.events.clear();
  ToggleBufferLock(p);
  EXPECT_FALSE(buffer.locked);
  EXPECT_EQ(buffer.origin.sound, 3);
  EXPECT_EQ(BufferBytes(buffer), RecordIn(a, 2, 10, 3));
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(2000)});
  EXPECT_TRUE(o.events.empty());
}

TEST_F(LockMemos, OnWithAFilledBufferNeitherCopiesNorRereads) {
  PlaceCursor(t.state, 1, 1, 1, 1);
  CopySound(p);
  const Bytes copied = BufferBytes(buffer);
  ChangeInA(1, 1, 1);
  PlaceCursor(t.state, 2, 1, 5, 5);
  t.console.ClearSounds();
  o.events.clear();
  ToggleBufferLock(p);
  EXPECT_TRUE(buffer.locked);
  EXPECT_EQ(buffer.origin.memo, 1);
  EXPECT_EQ(BufferBytes(buffer), copied);
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(2000)});
  EXPECT_TRUE(o.events.empty());
}

TEST_F(LockMemos, RefreshReadsAChangeMadeAtTheOriginSinceTheCopy) {
  PlaceCursor(t.state, 1, 1, 9, 8);
  CopySound(p);
  const Bytes changed = ChangeInA(1, 9, 8);
  t.state.memoTable.memos[1].fileName = "./A.tm";  // the file name of the memo is taken anew
  t.console.ClearSounds();
  o.events.clear();
  RefreshCopyBuffer(p);
  EXPECT_EQ(BufferBytes(buffer), changed);
  EXPECT_EQ(buffer.name, "Changed name    ");
  EXPECT_EQ(buffer.originFile, "./A.tm");
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(t.Row(23), MessageRow(""));
  std::vector<std::string> calls;
  for (const FsEvent& e : o.events) calls.push_back(e.call);
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "read", "close"}));
}

TEST_F(LockMemos, RefreshWithAnEmptyBufferDoesNothing) {
  // Memo 0 has no file: any open would fail.
  PlaceCursor(t.state, 0, 1, 1, 1);
  t.state.copyBuffer.locked = true;
  RefreshCopyBuffer(p);
  EXPECT_TRUE(o.events.empty());
  EXPECT_EQ(buffer.origin.sound, 0);
  EXPECT_EQ(buffer.State(), BufferState::kEmpty);
  EXPECT_TRUE(buffer.name.empty());
}

// Locked on the whole-bank mark, the buffer's bank follows the cursor bank by bank and user
// by user, and is re-read after each key; Up and Down move the cursor's sound and leave the
// origin on its bank.
TEST_F(LockMemos, OnTheWholeBankMarkTheBankFollowsTheCursorBankByBank) {
  PlaceCursor(t.state, 2, 1, 4, kWholeBank);
  Keys({"L"});
  ASSERT_TRUE(buffer.locked);
  ASSERT_NE(buffer.Bank(), nullptr);
  // An Up or Down that only leaves the mark re-reads nothing, as on a sound.
  const struct {
    std::string key;
    Position cursor, origin;
    bool reread;
  } steps[] = {
      {"PGDN", {2, 1, 5, kWholeBank}, {2, 1, 5, kWholeBank}, true},
      {"U", {2, 2, 5, kWholeBank}, {2, 2, 5, kWholeBank}, true},
      {"PGUP", {2, 2, 4, kWholeBank}, {2, 2, 4, kWholeBank}, true},
      {"DN", {2, 2, 4, 1}, {2, 2, 4, kWholeBank}, false},
      {"DN", {2, 2, 4, 2}, {2, 2, 4, kWholeBank}, true},
      {"m", {1, 2, 4, 2}, {2, 2, 4, kWholeBank}, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    const BankRecords held = *buffer.Bank();
    // The bank on disk changes under the buffer: a re-read finds the change.
    Bytes changed = RecordIn(b, step.origin.user, step.origin.bank, 3);
    changed[100] = static_cast<std::uint8_t>(changed[100] + 1);
    PutRecord(b, step.origin.user, step.origin.bank, 3, changed);
    TestProgram::WriteFile(t.Dir() / "B.tm", b);
    Keys({step.key});
    EXPECT_EQ(static_cast<Position>(t.state.editor), step.cursor);
    EXPECT_EQ(buffer.origin, step.origin);
    ASSERT_NE(buffer.Bank(), nullptr);
    if (!step.reread) {
      EXPECT_EQ(*buffer.Bank(), held);
      continue;
    }
    EXPECT_EQ(buffer.name, t.state.memoTable.memos[2].bankNames[static_cast<std::size_t>(
                               BankIndex(step.origin.user, step.origin.bank))]);
    for (int s = 1; s <= kSoundsPerBank; ++s) {
      const SoundRecord& record = buffer.Bank()->records[static_cast<std::size_t>(s - 1)];
      EXPECT_EQ(Bytes(record.begin(), record.end()),
                RecordIn(b, step.origin.user, step.origin.bank, s))
          << s;
    }
  }
}

TEST_F(LockMemos, LBeforeAnyMemoIsLoadedFailsOnceAndTheLockCanBeSwitchedOff) {
  PlaceCursor(t.state, 0, 1, 1, 1);
  try {
    HandleEditKey(p, "L");
    ADD_FAILURE() << "copying from memo 0 must fail";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Code(), code::kBadFileName);
  }
  EXPECT_TRUE(buffer.locked);
  EXPECT_EQ(buffer.origin.memo, 0);
  EXPECT_EQ(buffer.origin.sound, 1);
  // Memo 0 has no file to re-read, so the following keys are handled and L unlocks.
  EXPECT_NO_THROW(HandleEditKey(p, "x"));
  EXPECT_NO_THROW(HandleEditKey(p, "L"));
  EXPECT_FALSE(buffer.locked);
  EXPECT_TRUE(o.events.empty());
}

// While locked, every key that reaches the refresh step re-reads the buffer; s and S do not,
// nor F1 (the help changes nothing).
struct RefreshKeyCase {
  const char* label;
  std::string key;
  bool rereads;
};

class LockRefreshByKey : public LockMemos, public ::testing::WithParamInterface<RefreshKeyCase> {};

TEST_P(LockRefreshByKey, RereadsTheOriginOnlyWhenTheKeyGetsThatFar) {
  PlaceCursor(t.state, 1, 1, 2, 3);
  ToggleBufferLock(p);
  const Bytes copied = BufferBytes(buffer);
  const Bytes changed = ChangeInA(1, 2, 3);
  PlaceCursor(t.state, 2, 1, 2, 7);
  Keys({GetParam().key});
  EXPECT_EQ(BufferBytes(buffer), GetParam().rereads ? changed : copied);
  EXPECT_EQ(buffer.origin.sound, 3);
}

INSTANTIATE_TEST_SUITE_P(Keys, LockRefreshByKey,
                         ::testing::Values(RefreshKeyCase{"KeyWithoutAction", "x", true},
                                           RefreshKeyCase{"F2", "F2", true},
                                           RefreshKeyCase{"Help", "F1", false},
                                           RefreshKeyCase{"NextMemo", "m", true},
                                           RefreshKeyCase{"SmallS", "s", false},
                                           RefreshKeyCase{"CapitalS", "S", false}),
                         ByLabel());

TEST_F(LockMemos, CursorStepsMoveTheOriginAndTheBufferHoldsItsNewSound) {
  // Origin at sound 3 of memo 1, cursor at sound 7 of memo 2: DN, DN gives cursor 1 and
  // origin 5, and the buffer then holds sound 5.
  PlaceCursor(t.state, 1, 1, 6, 3);
  ToggleBufferLock(p);
  PlaceCursor(t.state, 2, 1, 6, 7);
  Keys({"DN", "DN"});
  EXPECT_EQ(t.state.editor.sound, 1);
  EXPECT_EQ(buffer.origin.sound, 5);
  EXPECT_EQ(buffer.name, SoundNameFor(11, 1, 6, 5));
  EXPECT_EQ(BufferBytes(buffer), RecordIn(a, 1, 6, 5));
}

TEST_F(LockMemos, MovesARunOfThreeSoundsFromOneMemoToAnother) {
  // In the edit screen: copy and lock at memo 1, bank 3, sound 2; m to memo 2; then
  // Insert, Down, Insert, Down, Insert.
  PlaceCursor(t.state, 1, 1, 3, 2);
  t.console.Type({"L", "m", "RET", "4", "DN", "RET", "4", "DN", "RET", "4", "ESC"});
  t.Call([](Program& q) { EditScreen(q); });
  EXPECT_EQ(t.console.PendingKeys(), 0u);

  Bytes expected = b;
  for (int sound = 2; sound <= 4; ++sound) {
    PutRecord(expected, 1, 3, sound, RecordIn(a, 1, 3, sound));
    EXPECT_EQ(NameAt(t.state, 2, 1, 3, sound), SoundNameFor(11, 1, 3, sound)) << sound;
  }
  EXPECT_EQ(FirstDifference(TestProgram::ReadFile(t.Dir() / "B.tm"), expected), -1);
  EXPECT_EQ(FirstDifference(TestProgram::ReadFile(t.Dir() / "A.tm"), a), -1);
  EXPECT_EQ(NameAt(t.state, 2, 1, 3, 1), SoundNameFor(22, 1, 3, 1));
  EXPECT_EQ(NameAt(t.state, 2, 1, 3, 5), SoundNameFor(22, 1, 3, 5));
  EXPECT_EQ(buffer.origin.memo, 1);
  EXPECT_EQ(buffer.origin.sound, 4);
  EXPECT_EQ(t.console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Tone(2000), SoundEvent::Tone(1000),
                                     SoundEvent::Tone(1000), SoundEvent::Tone(1000),
                                     SoundEvent::Tone(1000)}));
}

}  // namespace
}  // namespace velmorant
