// Failures of the copy buffer's functions: reported, never lost, and no sound left twice.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/edit_screen.h"
#include "editor/search.h"
#include "editor/transfer.h"
#include "editor/transfer_fixture.h"
#include "platform/failure.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

using testing::SoundNameFor;
using namespace transfer_testing;

TEST_F(TransferMemos, NameEntriesAndOriginAreSetBeforeAFileIsOpened) {
  // Memo 4 has no file name: opening it fails.
  t.state.memoTable.memos[4].soundNames[1] = "Empty memo name ";
  At({4, 1, 1, 1});
  EXPECT_THROW(CopySound(p), Failure);
  EXPECT_EQ(t.state.copyBuffer.origin.memo, 4);
  EXPECT_EQ(t.state.copyBuffer.origin.sound, 1);
  EXPECT_EQ(t.state.copyBuffer.name, "Empty memo name ");
  // The failed copy holds no record, so Insert has nothing to write.
  At({1, 1, 1, 1});
  InsertSound(p);
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);

  At({2, 1, 1, 1});
  CopySound(p);
  At({4, 1, 1, 1});
  EXPECT_THROW(ClearSound(p), Failure);
  EXPECT_EQ(NameAt(t.state, 4, 1, 1, 1), "   * CLEAR *    ");
  EXPECT_THROW(InsertSound(p), Failure);
  EXPECT_EQ(NameAt(t.state, 4, 1, 1, 1), SoundNameFor(22, 1, 1, 1));
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

// A filling of the buffer that fails at opening its file (its directory was removed since):
// the buffer holds no record from the moment the filling began, so Insert and Compare find
// nothing to work with, instead of the earlier sound's bytes under the new origin and name.
TEST_F(TransferMemos, AFailedFillingEmptiesTheBufferAndInsertAndCompareDoNothing) {
  struct Case {
    const char* label;
    std::function<void(TransferMemos&)> fail;
  };
  const Case cases[] = {
      {"a copy",
       [](TransferMemos& f) {
         f.At({3, 1, 2, 3});
         CopySound(f.p);
       }},
      {"the re-read of a locked buffer",
       [](TransferMemos& f) {
         f.At({3, 1, 2, 3});
         f.t.state.copyBuffer.origin.memo = 3;
         f.t.state.copyBuffer.locked = true;
         RefreshCopyBuffer(f.p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::create_directory(t.Dir() / "sub");
    t.PutMemo(3, "sub/C.tm", 33);
    At({1, 1, 1, 1});
    CopySound(p);
    ASSERT_EQ(t.state.copyBuffer.State(), BufferState::kSound);
    std::filesystem::remove_all(t.Dir() / "sub");
    try {
      c.fail(*this);
      ADD_FAILURE() << "the filling must fail";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Code(), code::kPathNotFound);
    }
    EXPECT_EQ(t.state.copyBuffer.State(), BufferState::kNamed) << "named, holding no record";
    t.state.copyBuffer.locked = false;

    At({2, 2, 5, 5});
    const std::string nameBefore = NameAt(t.state, 2, 2, 5, 5);
    o.events.clear();
    t.console.ClearSounds();
    InsertSound(p);
    CompareSound(p);
    EXPECT_TRUE(o.events.empty()) << "no file is opened";
    EXPECT_TRUE(t.console.Sounds().empty()) << "no tone, no pause";
    EXPECT_EQ(NameAt(t.state, 2, 2, 5, 5), nameBefore);
    EXPECT_EQ(FirstDifference(FileOf(t, 2), b), -1);
    EXPECT_EQ(t.Row(23), MessageRow(""));
  }
}

// The memo the buffer came from has been loaded with another file since. The swap still
// exchanges with the buffer's origin file, the file the buffer remembers; the origin's new
// name goes into no table that shows another file, and the buffer keeps its origin file.
TEST_F(TransferMemos, SwapAfterTheOriginMemoWasReloadedWritesTheOriginFileOnly) {
  struct Case {
    const char* label;
    Position cursor;
  };
  const Case cases[] = {{"the cursor in another memo", {2, 2, 3, 4}},
                        {"the cursor in the reloaded memo", {1, 2, 3, 4}}};
  const Position origin{1, 1, 6, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    a = t.PutMemo(1, "A.tm", 11);
    b = t.PutMemo(2, "B.tm", 22);
    At(origin);
    CopySound(p);
    const Bytes originRecord = RecordIn(a, 1, 6, 2);
    const std::string originName = NameAt(t.state, 1, 1, 6, 2);
    const Bytes c3 = t.PutMemo(1, "C.tm", 33);  // memo 1 now shows C.tm
    const auto reloadedNames = t.state.memoTable.memos[1].soundNames;
    const Bytes& cursorImage = c.cursor.memo == 1 ? c3 : b;
    const Bytes cursorRecord = RecordIn(cursorImage, 2, 3, 4);
    const std::string cursorName = NameAt(t.state, c.cursor.memo, 2, 3, 4);

    At(c.cursor);
    SwapSound(p);
    Bytes expectedA = a, expectedCursor = cursorImage;
    PutRecord(expectedA, 1, 6, 2, cursorRecord);
    PutRecord(expectedCursor, 2, 3, 4, originRecord);
    EXPECT_EQ(FirstDifference(TestProgram::ReadFile(t.Dir() / "A.tm"), expectedA), -1);
    EXPECT_EQ(FirstDifference(FileOf(t, c.cursor.memo), expectedCursor), -1);
    EXPECT_EQ(NameAt(t.state, c.cursor.memo, 2, 3, 4), originName);
    EXPECT_EQ(NameAt(t.state, 1, 1, 6, 2), reloadedNames[SoundIndex(1, 6, 2)])
        << "memo 1 shows C.tm, whose names did not change there";
    if (c.cursor.memo != 1) {
      EXPECT_EQ(t.state.memoTable.memos[1].soundNames, reloadedNames);
    }
    const CopyBuffer& buffer = t.state.copyBuffer;
    EXPECT_EQ(buffer.originFile, "A.tm");
    EXPECT_EQ(buffer.name, cursorName);
    EXPECT_EQ(BufferBytes(buffer), cursorRecord);
    EXPECT_EQ(o.fs.OpenDescriptors(), 0);
  }
}

struct WriteFailureCase {
  const char* label;
  testing::FsCall failing;  // its first call on the memory file from now on fails
};

class TransferWriteFailure : public TransferMemos,
                             public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(TransferWriteFailure, InsertReportsTheFailureAndSoundsNoTone) {
  At({1, 1, 1, 1});
  CopySound(p);
  t.console.ClearSounds();
  // The first is the journal entry's (a flush: the journal folder's, made by the copy's first
  // change, then the entry's).
  o.fs.FailNth(GetParam().failing, GetParam().failing == testing::FsCall::kSync ? 3 : 2, EIO);
  At({2, 1, 1, 1});
  try {
    InsertSound(p);
    ADD_FAILURE() << "the failure was not reported";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Code(), code::kDeviceIo);
  }
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, TransferWriteFailure,
                         ::testing::Values(WriteFailureCase{"Write", testing::FsCall::kWrite},
                                           WriteFailureCase{"Flush", testing::FsCall::kSync}),
                         ByLabel());

struct SwapFailureCase {
  const char* label;
  Position cursor;  // the origin is memo 1, user 1, bank 4, sound 2 (A.tm)
  int failWrite;    // the nth write from now on fails with ENOSPC
  bool torn;        // it writes half its bytes first, and the write after it fails
};

class TransferSwapFailure : public TransferThreeMemos,
                            public ::testing::WithParamInterface<SwapFailureCase> {};

TEST_P(TransferSwapFailure, LeavesBothSoundsWhereTheyWere) {
  const SwapFailureCase& c = GetParam();
  At({1, 1, 4, 2});
  CopySound(p);
  At(c.cursor);
  // The journal entry is the swap's first write.
  if (c.torn)
    o.fs.ShortWriteNth(c.failWrite + 1, ENOSPC);
  else
    o.fs.FailNth(testing::FsCall::kWrite, c.failWrite + 1, ENOSPC);
  try {
    SwapSound(p);
    ADD_FAILURE() << "the failure was not reported";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Code(), code::kDiskFull);
  }
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
  EXPECT_EQ(FirstDifference(FileOf(t, 2), b), -1);
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000)});
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TransferSwapFailure,
    ::testing::Values(SwapFailureCase{"TwoFilesSecondWrite", {2, 2, 13, 8}, 2, false},
                      SwapFailureCase{"TwoFilesSecondWriteTorn", {2, 2, 13, 8}, 2, true},
                      SwapFailureCase{"TwoFilesFirstWriteTorn", {2, 2, 13, 8}, 1, true},
                      SwapFailureCase{"OneFileSecondWriteTorn", {3, 2, 13, 8}, 2, true}),
    ByLabel());

}  // namespace
}  // namespace velmorant
