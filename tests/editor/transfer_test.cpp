/*
 * Runs Copy, Insert, Swap, Clear and Compare directly and checks the memory files, the name
 * tables, the copy buffer, the message row and the sounds against values built from the starting
 * file images. Typically At places the cursor, CopySound fills the buffer, the cursor moves on and
 * the function in question runs. File calls are recorded in o.events along with the message row,
 * frames and sounds at that moment, which lets the tests check the order of message, write, flush
 * and tone. Where one function's calls are counted after a set-up copy, that record has to be
 * cleared first.
 */
#include "editor/transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "editor/edit_screen.h"
#include "editor/search.h"
#include "editor/transfer_fixture.h"
#include "platform/failure.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

using testing::SoundNameFor;
using namespace transfer_testing;

// Known positions count the first byte of the file as 1, while recorded file offsets count from 0,
// hence the subtraction.
long long OffsetOf(const Position& at) {
  return testing::KnownRecordPosition(at.user, at.bank, at.sound) - 1;
}

struct CopyInsertCase {
  const char* label;
  Position from, to;
};

class TransferCopyInsert : public TransferMemos,
                           public ::testing::WithParamInterface<CopyInsertCase> {};

TEST_P(TransferCopyInsert, TargetBecomesByteIdenticalAndShowsTheSourceName) {
  const CopyInsertCase& c = GetParam();
  const Bytes source = RecordIn(Image(c.from.memo), c.from.user, c.from.bank, c.from.sound);
  const std::string sourceName =
      NameAt(t.state, c.from.memo, c.from.user, c.from.bank, c.from.sound);

  At(c.from);
  CopySound(p);
  const CopyBuffer& buffer = t.state.copyBuffer;
  EXPECT_EQ(buffer.origin.memo, c.from.memo);
  EXPECT_EQ(buffer.origin.user, c.from.user);
  EXPECT_EQ(buffer.origin.bank, c.from.bank);
  EXPECT_EQ(buffer.origin.sound, c.from.sound);
  EXPECT_EQ(buffer.name, sourceName);
  EXPECT_EQ(buffer.originFile, c.from.memo == 1 ? "A.tm" : "B.tm");
  EXPECT_EQ(BufferBytes(buffer), source);

  At(c.to);
  InsertSound(p);
  // The expected file is the starting image with one record replaced. Comparing the whole file,
  // where -1 means no difference, also catches a write that strays outside the target record.
  Bytes expected = Image(c.to.memo);
  PutRecord(expected, c.to.user, c.to.bank, c.to.sound, source);
  EXPECT_EQ(FirstDifference(FileOf(t, c.to.memo), expected), -1);
  if (c.from.memo != c.to.memo) {
    EXPECT_EQ(FirstDifference(FileOf(t, c.from.memo), Image(c.from.memo)), -1);
  }
  EXPECT_EQ(NameAt(t.state, c.to.memo, c.to.user, c.to.bank, c.to.sound), sourceName);
  EXPECT_EQ(t.console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Tone(1000), SoundEvent::Tone(1000)}));
  EXPECT_EQ(t.Row(23), MessageRow(""));
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

// FirstToLast uses both ends of the record range. With 2 users, 16 banks and 8 sounds, {2, 1, 1,
// 1} is the first record of memo 2, and {1, 2, 16, 8} is record 128 + 15 * 8 + 8 = 256, the last
// of memo 1.
INSTANTIATE_TEST_SUITE_P(
    Places, TransferCopyInsert,
    ::testing::Values(CopyInsertCase{"OtherMemo", {1, 1, 3, 2}, {2, 2, 12, 7}},
                      CopyInsertCase{"SameMemoAcrossQuarters", {1, 2, 9, 1}, {1, 1, 8, 8}},
                      CopyInsertCase{"FirstToLast", {2, 1, 1, 1}, {1, 2, 16, 8}}),
    ByLabel());

TEST_F(TransferMemos, CopyShowsItsMessageWhileReadingAndTonesAfterTheClose) {
  const Position at{1, 1, 9, 4};
  At(at);
  CopySound(p);
  std::vector<std::string> calls;
  for (const FsEvent& e : o.events) calls.push_back(e.call);
  ASSERT_EQ(calls, (std::vector<std::string>{"open", "read", "close"}));
  // The entries are open at 0, read at 1 and close at 2. More frames at the read than at the open
  // means that a frame was drawn in between, and no sound at the close puts the tone after it.
  const FsEvent& read = o.events[1];
  EXPECT_EQ(read.offset, OffsetOf(at));
  EXPECT_EQ(read.count, static_cast<std::size_t>(kRecordLength));
  EXPECT_EQ(read.messageRow, MessageRow("Datas beeing copied to buffer..."));
  EXPECT_GT(read.framesSoFar, o.events[0].framesSoFar) << "the message is on the terminal";
  EXPECT_EQ(o.events[2].soundsSoFar, 0u);
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000)});
  EXPECT_EQ(t.Row(23), MessageRow(""));
}

// Insert and Clear write one record the same way: the message while writing, the old record
// read for the journal, the journal's entry flushed before the one write of the whole record,
// the record's flush, the commit mark, and the tone after it and before the close.
struct WriteCase {
  const char* label;
  std::function<void(Program&)> run;
};

class TransferRecordWrite : public TransferMemos,
                            public ::testing::WithParamInterface<WriteCase> {};

TEST_P(TransferRecordWrite, OneWriteFlushedBeforeTheToneAndClosedAfterIt) {
  std::filesystem::create_directories(t.JournalFile().parent_path());
  // Insert needs a filled buffer, so the copy runs for both cases. Its file calls and its tone are
  // dropped again below, otherwise the event indexes and the single expected tone would be off.
  At({2, 1, 1, 1});
  CopySound(p);
  const Position at{1, 2, 16, 8};
  At(at);
  o.events.clear();
  t.console.ClearSounds();
  GetParam().run(p);
  std::vector<std::string> calls;
  for (const FsEvent& e : o.events) calls.push_back(e.call);
  // The journal file is made by this first change: its folder is flushed after it.
  ASSERT_EQ(calls, (std::vector<std::string>{"open", "read", "journal open", "journal folder sync",
                                             "journal write", "journal sync", "write", "sync",
                                             "journal write", "journal close", "close"}));
  const FsEvent& read = o.events[1];
  // Entry 6 is the memory file's own write, while 4 and 8 are the journal's. The journal sync at 5
  // comes before it, so the old record is flushed before it is overwritten, and the file's sync at
  // 7 comes before the commit mark at 8.
  const FsEvent& write = o.events[6];
  EXPECT_EQ(read.offset, OffsetOf(at));
  EXPECT_EQ(read.count, static_cast<std::size_t>(kRecordLength));
  EXPECT_EQ(write.offset, OffsetOf(at));
  EXPECT_EQ(write.count, static_cast<std::size_t>(kRecordLength));
  EXPECT_EQ(write.messageRow, MessageRow("Datas beeing copied to file..."));
  EXPECT_GT(write.framesSoFar, o.events[0].framesSoFar) << "the message is on the terminal";
  // Entry 9 is the journal's close and entry 10 the memory file's. The sound count going from 0 to
  // 1 between them places the tone exactly there.
  EXPECT_EQ(o.events[9].soundsSoFar, 0u) << "no tone before the commit mark";
  EXPECT_EQ(o.events[10].soundsSoFar, 1u);
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000)});
  EXPECT_EQ(t.Row(23), MessageRow(""));
}

INSTANTIATE_TEST_SUITE_P(Functions, TransferRecordWrite,
                         ::testing::Values(WriteCase{"Insert", InsertSound},
                                           WriteCase{"Clear", ClearSound}),
                         ByLabel());

TEST_F(TransferMemos, ClearWritesTheTemplateAndShowsTheClearName) {
  // The bytes run 3, 10, 17 and so on modulo 256. Unlike a constant fill, this pattern makes a
  // shifted or shortened write visible.
  for (std::size_t i = 0; i < t.state.clearTemplate.bytes.size(); ++i)
    t.state.clearTemplate.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const Position at{2, 2, 5, 3};
  At(at);
  ClearSound(p);
  Bytes expected = b;
  PutRecord(expected, at.user, at.bank, at.sound,
            Bytes(t.state.clearTemplate.bytes.begin(), t.state.clearTemplate.bytes.end()));
  EXPECT_EQ(FirstDifference(FileOf(t, 2), expected), -1);
  // The table gets the fixed clear name although the record on disk starts with the template's
  // bytes. The next sound must keep its name, which guards the table index.
  EXPECT_EQ(NameAt(t.state, 2, 2, 5, 3), "   * CLEAR *    ");
  EXPECT_EQ(NameAt(t.state, 2, 2, 5, 4), SoundNameFor(22, 2, 5, 4));
}

TEST_F(TransferMemos, InsertAtTheOriginUndoesAChangeMadeThereSinceTheCopy) {
  At({1, 1, 2, 6});
  CopySound(p);
  // Clear does not refill the buffer, so it still holds the record as copied. The assertion that
  // follows makes sure there is a change for Insert to reverse.
  ClearSound(p);
  ASSERT_NE(FirstDifference(FileOf(t, 1), a), -1);
  InsertSound(p);
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
  EXPECT_EQ(NameAt(t.state, 1, 1, 2, 6), SoundNameFor(11, 1, 2, 6));
}

// Swap Sound. The buffer is filled at `origin`, then the cursor goes to `cursor`.
struct SwapCase {
  const char* label;
  Position origin, cursor;
  // A file is opened once for the swap even when both places lie in it, and the re-read opens the
  // origin's file again: 2 + 1 = 3 for two files, 1 + 1 = 2 for one.
  int expectedOpens;  // the swap's own opens plus the re-read of the buffer
};

class TransferSwap : public TransferThreeMemos, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(TransferSwap, ExchangesRecordsAndNamesAndRereadsTheBuffer) {
  const SwapCase& c = GetParam();
  const Bytes originRecord =
      RecordIn(ImageOfMemo(c.origin.memo), c.origin.user, c.origin.bank, c.origin.sound);
  const Bytes cursorRecord =
      RecordIn(ImageOfMemo(c.cursor.memo), c.cursor.user, c.cursor.bank, c.cursor.sound);
  const std::string originName =
      NameAt(t.state, c.origin.memo, c.origin.user, c.origin.bank, c.origin.sound);
  const std::string cursorName =
      NameAt(t.state, c.cursor.memo, c.cursor.user, c.cursor.bank, c.cursor.sound);

  At(c.origin);
  CopySound(p);
  At(c.cursor);
  o.events.clear();
  t.console.ClearSounds();
  SwapSound(p);

  Bytes expectedA = a;
  Bytes expectedB = b;
  // Memos 1 and 3 share A.tm, so both map to expectedA and the two PutRecord calls may land in one
  // image. Their order does not matter, because the records were saved beforehand and the places
  // differ.
  auto expected = [&](int memo) -> Bytes& { return memo == 2 ? expectedB : expectedA; };
  PutRecord(expected(c.cursor.memo), c.cursor.user, c.cursor.bank, c.cursor.sound, originRecord);
  PutRecord(expected(c.origin.memo), c.origin.user, c.origin.bank, c.origin.sound, cursorRecord);
  EXPECT_EQ(FirstDifference(FileOf(t, 1), expectedA), -1);
  EXPECT_EQ(FirstDifference(FileOf(t, 2), expectedB), -1);
  EXPECT_EQ(NameAt(t.state, c.cursor.memo, c.cursor.user, c.cursor.bank, c.cursor.sound),
            originName);
  EXPECT_EQ(NameAt(t.state, c.origin.memo, c.origin.user, c.origin.bank, c.origin.sound),
            cursorName);

  // This is a reference, so the checks after the second swap read the buffer's new content through
  // it. The origin stays the same while the name and bytes become those of the record moved there.
  const CopyBuffer& buffer = t.state.copyBuffer;
  EXPECT_EQ(buffer.origin.memo, c.origin.memo);
  EXPECT_EQ(buffer.origin.sound, c.origin.sound);
  EXPECT_EQ(buffer.name, cursorName);
  EXPECT_EQ(BufferBytes(buffer), cursorRecord);

  EXPECT_EQ(o.Count("open"), static_cast<std::size_t>(c.expectedOpens));
  // One write per record, whether they lie in one file or two. The journal's writes are recorded
  // under another name and do not count here.
  EXPECT_EQ(o.Count("write"), 2u);
  EXPECT_EQ(o.Count("close"), static_cast<std::size_t>(c.expectedOpens));
  for (const FsEvent& e : o.events) {
    if (e.call == "write") {
      EXPECT_EQ(e.messageRow, MessageRow("Datas beeing swaped ..."));
      EXPECT_GT(e.framesSoFar, o.events[0].framesSoFar) << "the message is on the terminal";
    }
    if (e.call == "sync") {
      EXPECT_EQ(e.soundsSoFar, 0u);
    }
  }
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000)});
  EXPECT_EQ(t.Row(23), MessageRow(""));
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);

  // The same swap once more, the cursor unmoved, exchanges them back.
  SwapSound(p);
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
  EXPECT_EQ(FirstDifference(FileOf(t, 2), b), -1);
  EXPECT_EQ(NameAt(t.state, c.cursor.memo, c.cursor.user, c.cursor.bank, c.cursor.sound),
            cursorName);
  EXPECT_EQ(NameAt(t.state, c.origin.memo, c.origin.user, c.origin.bank, c.origin.sound),
            originName);
  EXPECT_EQ(buffer.name, originName);
  EXPECT_EQ(BufferBytes(buffer), originRecord);
}

INSTANTIATE_TEST_SUITE_P(
    Places, TransferSwap,
    ::testing::Values(SwapCase{"TwoFiles", {1, 1, 4, 2}, {2, 2, 13, 8}, 3},
                      SwapCase{"TwoMemosOfOneFile", {1, 1, 4, 2}, {3, 2, 13, 8}, 2},
                      SwapCase{"InsideOneMemo", {2, 1, 16, 1}, {2, 1, 1, 8}, 2}),
    ByLabel());

TEST_F(TransferMemos, SwapOnTheOwnOriginLeavesTheFileAndRereadsTheBuffer) {
  const Position at{2, 1, 7, 7};
  At(at);
  CopySound(p);
  // A change on disk since the copy: the swap must take it into the buffer.
  Bytes changed = b;
  // Byte 100 lies past the name at the start of the record, so the name stays the same while the
  // record differs. A buffer kept from the copy would lack the flipped byte.
  changed[static_cast<std::size_t>(OffsetOf(at) + 100)] ^= 0xff;
  TestProgram::WriteFile(t.Dir() / "B.tm", changed);
  SwapSound(p);
  EXPECT_EQ(FirstDifference(FileOf(t, 2), changed), -1);
  EXPECT_EQ(NameAt(t.state, 2, 1, 7, 7), SoundNameFor(22, 1, 7, 7));
  EXPECT_EQ(BufferBytes(t.state.copyBuffer), RecordIn(changed, 1, 7, 7));
}

// A buffer that was never filled: Insert, Swap and Compare do nothing at all.
struct EmptyBufferCase {
  const char* label;
  std::function<void(Program&)> run;
};

class TransferEmptyBuffer : public TransferMemos,
                            public ::testing::WithParamInterface<EmptyBufferCase> {};

TEST_P(TransferEmptyBuffer, DoesNothing) {
  At({1, 1, 1, 1});
  const auto namesBefore = t.state.memoTable.memos[1].soundNames;
  GetParam().run(p);
  EXPECT_TRUE(o.events.empty());
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames, namesBefore);
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
  EXPECT_EQ(t.Row(23), MessageRow(""));
  EXPECT_EQ(t.state.copyBuffer.origin.sound, 0);
}

INSTANTIATE_TEST_SUITE_P(Functions, TransferEmptyBuffer,
                         ::testing::Values(EmptyBufferCase{"Insert", InsertSound},
                                           EmptyBufferCase{"Swap", SwapSound},
                                           EmptyBufferCase{"Compare", CompareSound}),
                         ByLabel());

// A cursor or origin that names no sound (the whole-bank mark, or values from a setup file)
// is never turned into a table index or a file position.
struct OutOfRangeCase {
  const char* label;
  Position cursor;
};

class TransferOutOfRange : public TransferMemos,
                           public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(TransferOutOfRange, NoFunctionTouchesTablesOrFiles) {
  // The buffer is filled from a valid place first. With an empty one, Insert, Swap and Compare do
  // nothing anyway, and the handling of the cursor would go untested.
  At({1, 1, 1, 1});
  CopySound(p);
  const CopyBuffer before = t.state.copyBuffer;
  const auto namesBefore = t.state.memoTable.memos[1].soundNames;
  o.events.clear();
  t.console.ClearSounds();
  At(GetParam().cursor);
  // Copy is among them, so the comparison with `before` also shows that a bad cursor does not
  // overwrite an earlier copy.
  for (auto* run : {CopySound, InsertSound, SwapSound, ClearSound, CompareSound}) run(p);
  EXPECT_TRUE(o.events.empty());
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames, namesBefore);
  EXPECT_EQ(t.state.copyBuffer.origin.sound, before.origin.sound);
  EXPECT_EQ(BufferBytes(t.state.copyBuffer), BufferBytes(before));
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
}

// One coordinate is wrong in each case and the other three are valid, so a missing check on it
// cannot be hidden by another check.
INSTANTIATE_TEST_SUITE_P(Places, TransferOutOfRange,
                         ::testing::Values(OutOfRangeCase{"WholeBankMark", {1, 1, 1, kWholeBank}},
                                           OutOfRangeCase{"UserThree", {1, 3, 1, 1}},
                                           OutOfRangeCase{"BankZero", {1, 1, 0, 1}},
                                           OutOfRangeCase{"MemoEleven", {11, 1, 1, 1}},
                                           OutOfRangeCase{"MemoBelowZero", {-1, 1, 1, 1}}),
                         ByLabel());

}  // namespace
}  // namespace velmorant
