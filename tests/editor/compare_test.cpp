/*
 * Checks how the editor compares a copied sound with the record under the cursor: the number of
 * differing bytes, the message and tones that report it, and the file calls behind it. A test
 * first fills the buffer, may then rewrite a record on disk or move the cursor, and compares last,
 * so the buffer meets the bytes the file holds at that moment. The fixture keeps the message row
 * shown at the pause and the file calls for the checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/search.h"
#include "editor/transfer.h"
#include "editor/transfer_fixture.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

using namespace transfer_testing;

// The buffer is filled from memo 1 (A.tm), user 1, bank 1, sound 1; the record compared with
// it is written at memo 2 (B.tm), user 2, bank 9, sound 4.
struct CompareMemos : TwoMemosTest {
  void FillBuffer() {
    PlaceCursor(t.state, 1, 1, 1, 1);
    CopySound(p);
    // Drops the copy's own tone and file calls, so the tests see only what comparing adds.
    console.ClearSounds();
    o.events.clear();
  }
  // Leaves the new file contents in b as well, so a test can check afterwards that comparing did
  // not alter the file.
  void PutAtTarget(const Bytes& record) {
    PutRecord(b, 2, 9, 4, record);
    TestProgram::WriteFile(t.Dir() / "B.tm", b);
    PlaceCursor(t.state, 2, 2, 9, 4);
  }
};

struct CompareCase {
  const char* label;
  std::vector<int> changedBytes;  // record offsets 0-712 changed against the buffer
  std::string text;
};

class CompareCount : public CompareMemos, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(CompareCount, CountsTheDifferingDataBytesOnly) {
  FillBuffer();
  Bytes record = RecordIn(a, 1, 1, 1);
  // Exclusive or with a nonzero value changes a byte whatever it held, so the expected count is
  // exact.
  for (int i : GetParam().changedBytes) record[static_cast<std::size_t>(i)] ^= 0x5a;
  PutAtTarget(record);
  const CopyBuffer before = t.state.copyBuffer;

  CompareSound(p);
  EXPECT_EQ(o.rowsAtPause, std::vector<std::string>{MessageRow(GetParam().text)});
  EXPECT_EQ(console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Tone(1000), SoundEvent::Pause(2000)}));

  // One read of the data bytes, with the message standing while it runs.
  std::vector<std::string> calls;
  for (const FsEvent& e : o.events) calls.push_back(e.call);
  // Stops here on a mismatch, because the lines below index the events by position.
  ASSERT_EQ(calls, (std::vector<std::string>{"open", "read", "close"}));
  // The read starts 16 bytes into the record, past the name, and takes the remaining 697 of its
  // 713 bytes.
  EXPECT_EQ(o.events[1].offset, testing::KnownRecordPosition(2, 9, 4) - 1 + 16);
  EXPECT_EQ(o.events[1].count, 697u);
  EXPECT_EQ(o.events[1].messageRow, MessageRow("Datas beeing compared..."));
  EXPECT_GT(o.events[1].framesSoFar, o.events[0].framesSoFar) << "the message is on the terminal";

  EXPECT_EQ(FirstDifference(TestProgram::ReadFile(t.Dir() / "B.tm"), b), -1);
  EXPECT_EQ(transfer_testing::BufferBytes(t.state.copyBuffer),
            transfer_testing::BufferBytes(before));
  EXPECT_EQ(t.state.copyBuffer.origin.memo, before.origin.memo);
}

std::vector<int> AllDataBytes() {
  std::vector<int> all;
  for (int i = 16; i < kRecordLength; ++i) all.push_back(i);
  return all;
}

// Offsets 0 to 15 are the name, and 16 and 712 are the first and last data bytes, so both edges
// are covered. With offset 3 among six changed bytes, the count is still 5.
INSTANTIATE_TEST_SUITE_P(
    Records, CompareCount,
    ::testing::Values(CompareCase{"Identical", {}, "Sounds are the same !"},
                      CompareCase{"OnlyTheNamesDiffer", {0, 5, 15}, "Sounds are the same !"},
                      CompareCase{"OneByte", {712}, " 1 differences found !"},
                      CompareCase{"FiveBytes", {16, 17, 300, 711, 712}, " 5 differences found !"},
                      CompareCase{
                          "NameAndFiveBytes", {3, 16, 17, 300, 711, 712}, " 5 differences found !"},
                      CompareCase{"EveryDataByte", AllDataBytes(), " 697 differences found !"}),
    ByLabel());

TEST_F(CompareMemos, RightAfterACopyAtTheSamePlaceTheSoundsAreTheSame) {
  FillBuffer();
  CompareSound(p);
  EXPECT_EQ(o.rowsAtPause, std::vector<std::string>{MessageRow("Sounds are the same !")});
}

TEST_F(CompareMemos, ComparesWithTheFileAsItIsNowNotWithTheOrigin) {
  FillBuffer();
  // The origin changes after the copy; the cursor stays on it.
  Bytes changed = RecordIn(a, 1, 1, 1);
  // The buffer still holds the bytes from before this change, so the two altered bytes must be
  // counted.
  changed[400] ^= 1;
  changed[401] ^= 1;
  PutRecord(a, 1, 1, 1, changed);
  TestProgram::WriteFile(t.Dir() / "A.tm", a);
  CompareSound(p);
  EXPECT_EQ(o.rowsAtPause, std::vector<std::string>{MessageRow(" 2 differences found !")});
}

TEST_F(CompareMemos, NeverFilledBufferWithFourFiveAndZeroOnTheFunctionLineDoesNothing) {
  PlaceCursor(t.state, 1, 1, 1, 1);
  const auto namesBefore = t.state.memoTable.memos[1].soundNames;
  console.Type({"4", "5", "0"});  // each read by the function line that RET opens
  HandleEditKey(p, "RET");
  HandleEditKey(p, "RET");
  HandleEditKey(p, "RET");
  EXPECT_EQ(console.PendingKeys(), 0u);
  // The empty buffer is noticed before a file is opened.
  EXPECT_TRUE(o.events.empty());
  EXPECT_TRUE(console.Sounds().empty());
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames, namesBefore);
  EXPECT_EQ(FirstDifference(TestProgram::ReadFile(t.Dir() / "A.tm"), a), -1);
  EXPECT_EQ(t.state.copyBuffer.origin.sound, 0);
}

}  // namespace
}  // namespace velmorant
