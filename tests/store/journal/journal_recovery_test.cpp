// Start-up's recovery of the changes a run was writing when it ended: undone where each byte
// still holds its old or new value, kept when written whole, left alone when changed since, and
// left for a later start while its file is not there or cannot be written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "store/journal/journal.h"
#include "store/journal/journal_fixture.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using namespace journal_testing;

TEST_F(JournalFiles, AnInterruptedChangeIsUndoneOnceWhereTheFileIsTheSame) {
  JournalEntry e = InsertIntoA(3, Bytes(kRecordLength, 0x55));
  e.id = 42;
  Bytes bytes = Committed({});
  Append(bytes, EncodeEntry(e));
  WriteJournal(bytes);
  // Killed half way through the write of the record.
  Bytes half = a;
  const long long p = testing::KnownRecordPosition(1, 3, 1);
  std::fill(half.begin() + (p - 1), half.begin() + (p - 1 + 300), std::uint8_t{0x55});
  TestProgram::WriteFile(t.Dir() / "A.tm", half);

  EXPECT_EQ(Open(), "Interrupted change undone: Insert Sound, A.tm");
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), a);
  EXPECT_TRUE(j.history.changes.empty()) << "an interrupted change is not undoable";
  TestProgram::WriteFile(t.Dir() / "A.tm", half);
  EXPECT_EQ(Open(), "") << "marked rolled back: not undone a second time";
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), half);
}

TEST_F(JournalFiles, AChangeWrittenWholeWithoutItsMarkIsKeptAndCommitted) {
  // The record was written and flushed; the power failed before the commit mark was on disk.
  const Bytes record(kRecordLength, 0x55);
  JournalEntry e = InsertIntoA(3, record);
  e.id = 42;
  WriteJournal(EncodeEntry(e));
  Bytes written = a;
  const long long p = testing::KnownRecordPosition(1, 3, 1);
  std::copy(record.begin(), record.end(), written.begin() + (p - 1));
  TestProgram::WriteFile(t.Dir() / "A.tm", written);

  EXPECT_EQ(Open(), "");
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), written) << "the change stands";
  ASSERT_EQ(j.history.changes.size(), 1u) << "and it can be undone";
  EXPECT_EQ(ReadJournalEntry(t.files, j, j.history.changes[0]), e);
  EXPECT_EQ(j.history.done, 1u);
  EXPECT_EQ(Open(), "") << "committed once: the next start reads it as any change";
  EXPECT_EQ(j.history.changes.size(), 1u);
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), written);
}

TEST_F(JournalFiles, AnInterruptedChangeOfAFileReplacedSinceIsLeftAlone) {
  JournalEntry e = InsertIntoA(3, Bytes(kRecordLength, 0x55));
  e.id = 42;
  WriteJournal(EncodeEntry(e));
  // Another file under the name, made while the old one still exists (so another inode).
  const Bytes other = MakeMemoryFile(2);
  TestProgram::WriteFile(t.Dir() / "A.new", other);
  fs::rename(t.Dir() / "A.new", t.Dir() / "A.tm");
  EXPECT_EQ(Open(), "Interrupted change not undone: A.tm has changed since");
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), other);
  EXPECT_EQ(Open(), "");
}

// Recovery writes a range back only while each of its bytes holds the entry's old or new value,
// and what it decided holds at every later start, whatever the file holds then.
TEST_F(JournalRules, RecoveryUndoesOnlyOverItsOwnBytesAndDecidesOnce) {
  const long long pa = RecordPosition(1, 3, 2), pb = RecordPosition(2, 16, 8);
  const JournalEntry e = SwapAB(42);
  const Bytes newA = RecordOf(b, pb), newB = RecordOf(a, pa);
  Bytes halfA = RecordOf(a, pa);
  std::copy(newA.begin(), newA.begin() + 300, halfA.begin());  // cut short after 300 bytes
  Bytes edited = RecordOf(b, pb);
  edited[500] ^= 0xFF;  // a byte neither old nor new: changed by someone since
  struct Case {
    const char* label;
    Bytes atA, atB;
    const char* notice;
    bool undoneA, undoneB;
  };
  const std::vector<Case> cases = {
      {"killed between the two writes", newA, RecordOf(b, pb),
       "Interrupted change undone: Swap Sound, A.tm / B.tm", true, true},
      {"killed half way through the first", halfA, RecordOf(b, pb),
       "Interrupted change undone: Swap Sound, A.tm / B.tm", true, true},
      {"B.tm changed since", newA, edited,
       "Interrupted change undone: Swap Sound, A.tm  "
       "Interrupted change not undone: B.tm has changed since",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(t.StateHome());
    Bytes fileA = a, fileB = b;
    Put(fileA, pa, c.atA);
    Put(fileB, pb, c.atB);
    TestProgram::WriteFile(t.Dir() / "A.tm", fileA);
    TestProgram::WriteFile(t.Dir() / "B.tm", fileB);
    WriteJournal(EncodeEntry(e));
    const auto size = fs::file_size(t.JournalFile());
    EXPECT_EQ(Open(), c.notice);
    EXPECT_EQ(RecordOf(A(), pa), c.undoneA ? RecordOf(a, pa) : c.atA);
    EXPECT_EQ(RecordOf(B(), pb), c.undoneB ? RecordOf(b, pb) : c.atB);
    EXPECT_EQ(fs::file_size(t.JournalFile()), size) << "decided in place: no room needed";
    EXPECT_TRUE(j.history.changes.empty());
    // The user makes the same change again without a journal: the next start leaves it.
    Put(fileA, pa, newA);
    Put(fileB, pb, newB);
    TestProgram::WriteFile(t.Dir() / "A.tm", fileA);
    TestProgram::WriteFile(t.Dir() / "B.tm", fileB);
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(A(), fileA);
    EXPECT_EQ(B(), fileB);
  }
}

// An interrupted change waits for its file: missing, it stays pending at every start; back
// (also on another device number, as a medium mounted again), it is undone.
TEST_F(JournalRules, AnInterruptedChangeWaitsForItsFile) {
  const long long pa = RecordPosition(1, 3, 2);
  JournalEntry e = SwapAB(42);
  e.files[0].identity.device += 1;
  e.files[1].identity.device += 1;
  Bytes fileA = a;
  Put(fileA, pa, e.ranges[0].newBytes);
  TestProgram::WriteFile(t.Dir() / "A.tm", fileA);
  // Damage after it makes the first start rewrite the journal: the pending entry goes along.
  Bytes bytes = EncodeEntry(e);
  Append(bytes, Filled(100, 7));
  WriteJournal(bytes);
  fs::rename(t.Dir() / "B.tm", t.Dir() / "B.away");
  EXPECT_EQ(Open(),
            "Damaged journal entries ignored: 1  Interrupted change pending: B.tm is not there");
  EXPECT_EQ(A(), fileA) << "nothing of the change is written while a file is missing";
  EXPECT_EQ(Open(), "Interrupted change pending: B.tm is not there");
  EXPECT_EQ(A(), fileA);
  // A change of this run is journalled after the pending entry.
  Journalled(InsertIntoA(1, RecordOf(b, RecordPosition(1, 1, 1))));
  fs::rename(t.Dir() / "B.away", t.Dir() / "B.tm");
  EXPECT_EQ(Open(), "Interrupted change undone: Swap Sound, A.tm / B.tm");
  EXPECT_EQ(RecordOf(A(), pa), RecordOf(a, pa));
  EXPECT_EQ(B(), b);
  EXPECT_EQ(j.history.changes.size(), 1u) << "the later change is still undoable";
  EXPECT_EQ(Open(), "");
}

// Every entry left without marks is settled, also one that other entries followed, newest first.
TEST_F(JournalRules, EveryInterruptedChangeIsRecovered) {
  const long long p1 = RecordPosition(1, 1, 1), p2 = RecordPosition(1, 2, 1);
  JournalEntry first = InsertIntoA(1, Bytes(kRecordLength, 0x11));
  JournalEntry second = InsertIntoA(2, Bytes(kRecordLength, 0x22));
  first.id = 1;
  second.id = 3;
  Bytes bytes = EncodeEntry(first);
  JournalEntry between = InsertIntoA(5, RecordOf(a, RecordPosition(1, 5, 1)));
  between.id = 2;
  Append(bytes, Committed({between}));
  Append(bytes, EncodeEntry(second));
  WriteJournal(bytes);
  Bytes fileA = a;
  Put(fileA, p1, Bytes(300, 0x11));  // the older one cut short: undone
  Put(fileA, p2, Bytes(kRecordLength, 0x22));
  fileA[static_cast<std::size_t>(p2 + 10)] = 0x99;  // neither old nor new: changed since
  TestProgram::WriteFile(t.Dir() / "A.tm", fileA);
  EXPECT_EQ(Open(),
            "Interrupted change not undone: A.tm has changed since  "
            "Interrupted change undone: Insert Sound, A.tm");
  EXPECT_EQ(RecordOf(A(), p1), RecordOf(a, p1));
  EXPECT_EQ(RecordOf(A(), p2), RecordOf(fileA, p2));
  ASSERT_EQ(j.history.changes.size(), 1u);
  EXPECT_TRUE(j.history.changes[0].ranges[0].oldBytes.empty()) << "only the header in memory";
  const std::optional<JournalEntry> whole = ReadJournalEntry(t.files, j, j.history.changes[0]);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, between) << "its bytes are read from the journal when needed";
}

// A recovery whose write fails decides nothing: the entry waits for the next start.
TEST_F(JournalRules, ARecoveryThatCannotWriteIsTriedAgain) {
  const long long p = RecordPosition(1, 3, 1);
  JournalEntry e = InsertIntoA(3, Bytes(kRecordLength, 0x55));
  e.id = 42;
  WriteJournal(EncodeEntry(e));
  Bytes half = a;
  std::fill(half.begin() + (p - 1), half.begin() + (p - 1 + 300), std::uint8_t{0x55});
  TestProgram::WriteFile(t.Dir() / "A.tm", half);
  testing::FaultyFileSystem faulty(t.files);
  faulty.FailNth(testing::FsCall::kWrite, 1, EIO);
  t.Restart();
  std::string notice;
  OpenJournal(faulty, j, notice);
  EXPECT_EQ(notice, "Interrupted change not undone: Insert Sound, A.tm (" +
                        std::string(FailureMessage(code::kDeviceIo)) + ")");
  EXPECT_EQ(A(), half);
  EXPECT_EQ(Open(), "Interrupted change undone: Insert Sound, A.tm");
  EXPECT_EQ(A(), a);
}

}  // namespace
}  // namespace velmorant
