// Every function that writes a memory file writes it as one journalled change, in one order:
// the journal's entry is flushed before the first byte of a memory file is written, each
// memory file is written and then flushed once before the commit mark, and the tone (where the
// function has one) comes after the commit mark. A write that fails part way is rolled back
// before the failure is reported: the files are as they were, and the entry is ended only
// once that rollback is on the disk; when the rollback fails too, the entry stays open and the
// next start puts the old bytes back.

#include "store/change.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "editor/naming.h"
#include "editor/single_sound.h"
#include "editor/transfer.h"
#include "editor/transfer_fixture.h"
#include "editor/undo.h"
#include "platform/failure.h"
#include "platform/files/file.h"
#include "store/journal/journal.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::FsCall;
using testing::TestProgram;
using transfer_testing::ByLabel;
using transfer_testing::FirstDifference;
using transfer_testing::FsEvent;
using transfer_testing::TwoMemosTest;

struct ChangeCase {
  const char* label;
  // Loads the buffer, makes an earlier change, places the cursor: what the function needs.
  std::function<void(Program&)> arrange;
  std::function<void(Program&)> run;  // the function, with the keys it reads typed first
  int ranges;                         // memory-file writes of the change
  int files;                          // memory files written
  bool tone;
  const char* interrupted;  // what the next start says after a rollback that failed
};

void At(Program& p, const Position& at) {
  p.state.editor.MoveTo(at);
}

// The buffer from B.tm, the cursor in A.tm.
void BufferFromB(Program& p) {
  At(p, {2, 1, 16, 3});
  CopySound(p);
  At(p, {1, 2, 9, 8});
}

void Typed(Program& p, const std::vector<std::string>& keys) {
  static_cast<VirtualConsole&>(p.console).Type(keys);
}

std::vector<ChangeCase> Cases() {
  auto insertFirst = [](Program& p) {
    BufferFromB(p);
    InsertSound(p);
  };
  return {
      {"NameBank",
       [](Program& p) {
         At(p, {1, 2, 9, 8});
       },
       [](Program& p) {
         Typed(p, {"ABCDEFGHIJKLMNOP", "RET"});
         NameBank(p);
       },
       1, 1, false, "Interrupted change undone: Name Bank, A.tm"},
      {"NameSound",
       [](Program& p) {
         At(p, {1, 2, 9, 8});
       },
       [](Program& p) {
         Typed(p, {"ABCDEFGHIJKLMNOP", "RET"});
         NameSound(p);
       },
       1, 1, false, "Interrupted change undone: Name Sound, A.tm"},
      {"Insert", BufferFromB, InsertSound, 1, 1, true,
       "Interrupted change undone: Insert Sound, A.tm"},
      {"Clear", BufferFromB, ClearSound, 1, 1, true,
       "Interrupted change undone: Clear Sound, A.tm"},
      {"SwapAcrossFiles", BufferFromB, SwapSound, 2, 2, true,
       "Interrupted change undone: Swap Sound, A.tm / B.tm"},
      {"SwapWithinFile",
       [](Program& p) {
         At(p, {1, 1, 4, 2});
         CopySound(p);
         At(p, {1, 2, 9, 8});
       },
       SwapSound, 2, 1, true, "Interrupted change undone: Swap Sound, A.tm"},
      {"LoadSound",
       [](Program& p) {
         At(p, {1, 2, 9, 8});
       },
       [](Program& p) {
         Typed(p, {"pad.snd", "RET"});
         LoadSound(p);
       },
       1, 1, true, "Interrupted change undone: Load Sound, A.tm"},
      {"Undo", insertFirst, UndoChange, 1, 1, true,
       "Interrupted change undone: Undo Insert Sound, A.tm"},
      {"Redo",
       [insertFirst](Program& p) {
         insertFirst(p);
         UndoChange(p);
       },
       RedoChange, 1, 1, true, "Interrupted change undone: Redo Insert Sound, A.tm"},
  };
}

class OneChange : public TwoMemosTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  void SetUp() override {
    Bytes pad(kRecordLength);
    for (std::size_t i = 0; i < pad.size(); ++i) pad[i] = static_cast<std::uint8_t>(i * 5 + 1);
    TestProgram::WriteFile(t.Dir() / "pad.snd", pad);
    GetParam().arrange(p);
    before = {TestProgram::ReadFile(t.Dir() / "A.tm"), TestProgram::ReadFile(t.Dir() / "B.tm")};
    o.events.clear();
    o.fs.Reset();
    t.console.ClearSounds();
  }
  std::vector<Bytes> Now() const {
    return {TestProgram::ReadFile(t.Dir() / "A.tm"), TestProgram::ReadFile(t.Dir() / "B.tm")};
  }
  // The index of each event with that call name.
  std::vector<std::size_t> Where(const std::string& call) const {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < o.events.size(); ++i)
      if (o.events[i].call == call) at.push_back(i);
    return at;
  }
  // Runs the function and gives the code of the failure it raised, 0 for none.
  int RunFunction() {
    try {
      GetParam().run(p);
    } catch (const Failure& f) {
      return f.Code();
    }
    return 0;
  }
  std::vector<Bytes> before;
};

TEST_P(OneChange, EntryFirstEachFileFlushedOnceBeforeTheCommitMarkThenTheTone) {
  const ChangeCase& c = GetParam();
  ASSERT_EQ(RunFunction(), 0);
  const std::vector<std::size_t> writes = Where("write"), syncs = Where("sync");
  const std::vector<std::size_t> journalSyncs = Where("journal sync");
  const std::vector<std::size_t> journalWrites = Where("journal write");
  ASSERT_EQ(writes.size(), static_cast<std::size_t>(c.ranges));
  ASSERT_EQ(syncs.size(), static_cast<std::size_t>(c.files)) << "one flush per memory file";
  ASSERT_EQ(journalSyncs.size(), 1u) << "the entry's flush, and no other";
  ASSERT_GE(journalWrites.size(), 2u);
  const std::size_t commitMark = journalWrites.back();

  EXPECT_LT(journalSyncs[0], writes.front()) << "the entry is on the disk before the first write";
  EXPECT_LT(journalWrites.front(), journalSyncs[0]);
  EXPECT_GT(syncs.front(), writes.back()) << "the files are flushed after every write";
  EXPECT_LT(syncs.back(), commitMark) << "the files are flushed before the commit mark";
  EXPECT_EQ(o.events[commitMark].soundsSoFar, 0u) << "no tone before the commit mark";
  EXPECT_EQ(t.console.Sounds().size(), c.tone ? 1u : 0u);
  EXPECT_NE(Now(), before);
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Functions, OneChange, ::testing::ValuesIn(Cases()), ByLabel());

struct RollbackCase {
  ChangeCase change;
  int torn;            // the memory-file write (1-based) that writes half and finds the disk full
  bool rollbackFails;  // the first write of the rollback fails as well
  std::string label;
};

std::vector<RollbackCase> RollbackCases() {
  std::vector<RollbackCase> v;
  for (const ChangeCase& c : Cases())
    for (int torn = 1; torn <= c.ranges; ++torn)
      for (bool fails : {false, true})
        v.push_back({c, torn, fails,
                     std::string(c.label) + "Write" + std::to_string(torn) +
                         (fails ? "RollbackFails" : "")});
  return v;
}

class TornChange : public TwoMemosTest, public ::testing::WithParamInterface<RollbackCase> {
 protected:
  void SetUp() override {
    Bytes pad(kRecordLength);
    for (std::size_t i = 0; i < pad.size(); ++i) pad[i] = static_cast<std::uint8_t>(i * 5 + 1);
    TestProgram::WriteFile(t.Dir() / "pad.snd", pad);
    GetParam().change.arrange(p);
    before = Now();
    o.events.clear();
    o.fs.Reset();
    t.console.ClearSounds();
    // The fault is armed on the call itself, once the recorder has told a memory-file write
    // from one on the journal: the chosen write is torn, and the rollback's first write (the
    // memory-file write after the torn one's failing rest) fails when the case says so.
    auto record = o.fs.onCall;
    o.fs.onCall = [this, record](const testing::FsCallRecord& r) {
      record(r);
      if (o.events.back().call != "write") return;
      ++memoryWrites;
      if (memoryWrites == GetParam().torn) {
        tornAt = o.events.size() - 1;
        o.fs.ShortWriteNth(0, ENOSPC);
      } else if (GetParam().rollbackFails && memoryWrites == GetParam().torn + 2) {
        o.fs.FailNth(FsCall::kWrite, 0, EIO);
      }
    };
  }
  std::vector<Bytes> Now() const {
    return {TestProgram::ReadFile(t.Dir() / "A.tm"), TestProgram::ReadFile(t.Dir() / "B.tm")};
  }
  // The message line of the next start, after the journal has been read.
  std::string NextStart() {
    t.Restart();
    std::string notice;
    OpenJournal(t.files, t.state.journal, notice);
    return notice;
  }

  std::vector<Bytes> before;
  int memoryWrites = 0;
  std::size_t tornAt = 0;
};

TEST_P(TornChange, IsRolledBackBeforeTheFailureIsReportedOrLeftToTheNextStart) {
  const RollbackCase& c = GetParam();
  int failure = 0;
  try {
    c.change.run(p);
  } catch (const Failure& f) {
    failure = f.Code();
  }
  ASSERT_TRUE(o.fs.FaultFired());
  EXPECT_EQ(failure, code::kDiskFull) << "the torn write's failure is the one reported";
  EXPECT_TRUE(t.console.Sounds().empty()) << "no tone for a failed change";
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
  std::size_t lastSync = 0, lastJournalWrite = 0;
  for (std::size_t i = 0; i < o.events.size(); ++i) {
    if (o.events[i].call == "sync") lastSync = i;
    if (o.events[i].call == "journal write") lastJournalWrite = i;
  }
  const std::vector<Bytes> atError = Now();
  if (!c.rollbackFails) {
    EXPECT_EQ(FirstDifference(atError[0], before[0]), -1) << "A.tm is put back whole";
    EXPECT_EQ(FirstDifference(atError[1], before[1]), -1) << "B.tm is put back whole";
    EXPECT_GT(lastSync, tornAt) << "the rollback is flushed";
    EXPECT_GT(lastJournalWrite, lastSync) << "the end mark follows the rollback's flush";
    EXPECT_EQ(NextStart(), "") << "an ended entry is not undone again";
  } else {
    EXPECT_NE(atError, before) << "the record is left torn";
    EXPECT_LT(lastJournalWrite, tornAt) << "no end mark: the entry stays open";
    EXPECT_EQ(NextStart(), c.change.interrupted);
  }
  const std::vector<Bytes> after = Now();
  EXPECT_EQ(FirstDifference(after[0], before[0]), -1);
  EXPECT_EQ(FirstDifference(after[1], before[1]), -1);
}

INSTANTIATE_TEST_SUITE_P(Functions, TornChange, ::testing::ValuesIn(RollbackCases()),
                         [](const ::testing::TestParamInfo<RollbackCase>& c) {
                           return c.param.label;
                         });

// A whole bank is nine ranges (its name and its eight records); a bank written into one file
// or exchanged between two is one change all the same: one entry flushed first, the writes in
// order, one flush per file before the one commit mark, one tone after it; and one write torn
// in the middle puts every range of both files back.
struct BankCase {
  const char* label;
  bool twoFiles;  // the bank of A.tm exchanged with one of B.tm, or B's bank written into A
  int torn;       // the write (1-based) that is torn; 0 for none
};

class WholeBankChange : public TwoMemosTest, public ::testing::WithParamInterface<BankCase> {};

TEST_P(WholeBankChange, IsOneChangeOfNineRangesPerFile) {
  const BankCase& c = GetParam();
  const std::vector<Bytes> before = {a, b};
  const auto path = [&](const char* name) { return (t.Dir() / name).string(); };
  File fileA = File::OpenOrCreate(o.fs, path("A.tm"));
  File fileB = File::OpenOrCreate(o.fs, path("B.tm"));
  o.events.clear();
  t.console.ClearSounds();
  Change change(p, JournalFunction::kSwapSound);
  const int inA = change.AddFile(fileA, "A.tm", path("A.tm"));
  const int inB = c.twoFiles ? change.AddFile(fileB, "B.tm", path("B.tm")) : -1;
  // Bank 3 of user 1 in A.tm and bank 14 of user 2 in B.tm.
  auto bankName = [](const Bytes& file, int user, int bank) {
    const auto first = file.begin() + (BankNamePosition(user, bank) - 1);
    return Bytes(first, first + kNameLength);
  };
  change.AddRange(inA, BankNamePosition(1, 3), bankName(a, 1, 3), bankName(b, 2, 14));
  if (c.twoFiles)
    change.AddRange(inB, BankNamePosition(2, 14), bankName(b, 2, 14), bankName(a, 1, 3));
  for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
    const Bytes inBankA = transfer_testing::RecordIn(a, 1, 3, sound);
    const Bytes inBankB = transfer_testing::RecordIn(b, 2, 14, sound);
    change.AddRange(inA, RecordPosition(1, 3, sound), inBankA, inBankB);
    if (c.twoFiles) change.AddRange(inB, RecordPosition(2, 14, sound), inBankB, inBankA);
  }
  int memoryWrites = 0;
  auto record = o.fs.onCall;
  o.fs.onCall = [&](const testing::FsCallRecord& r) {
    record(r);
    if (o.events.back().call == "write" && ++memoryWrites == c.torn) o.fs.ShortWriteNth(0, ENOSPC);
  };
  int failure = 0;
  try {
    change.Write(ChangeTone::kFinished);
  } catch (const Failure& f) {
    failure = f.Code();
  }
  const std::vector<Bytes> now = {TestProgram::ReadFile(t.Dir() / "A.tm"),
                                  TestProgram::ReadFile(t.Dir() / "B.tm")};
  const std::size_t ranges = c.twoFiles ? 18 : 9;
  std::vector<std::size_t> writes, syncs, journalSyncs, journalWrites;
  for (std::size_t i = 0; i < o.events.size(); ++i) {
    const std::string& call = o.events[i].call;
    if (call == "write") writes.push_back(i);
    if (call == "sync") syncs.push_back(i);
    if (call == "journal sync") journalSyncs.push_back(i);
    if (call == "journal write") journalWrites.push_back(i);
  }
  ASSERT_EQ(journalSyncs.size(), 1u) << "one entry for the whole bank";
  ASSERT_FALSE(writes.empty());
  EXPECT_LT(journalSyncs[0], writes.front());
  if (c.torn == 0) {
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(writes.size(), ranges);
    EXPECT_EQ(syncs.size(), c.twoFiles ? 2u : 1u);
    EXPECT_GT(syncs.front(), writes.back());
    EXPECT_LT(syncs.back(), journalWrites.back()) << "flushed before the one commit mark";
    EXPECT_EQ(journalWrites.size(), 2u) << "the entry and its commit mark";
    EXPECT_EQ(o.events[journalWrites.back()].soundsSoFar, 0u);
    EXPECT_EQ(t.console.Sounds().size(), 1u) << "one tone";
    Bytes expectA = a, expectB = b;
    for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
      transfer_testing::PutRecord(expectA, 1, 3, sound,
                                  transfer_testing::RecordIn(b, 2, 14, sound));
      if (c.twoFiles)
        transfer_testing::PutRecord(expectB, 2, 14, sound,
                                    transfer_testing::RecordIn(a, 1, 3, sound));
    }
    const Bytes nameA = bankName(a, 1, 3), nameB = bankName(b, 2, 14);
    std::copy(nameB.begin(), nameB.end(), expectA.begin() + (BankNamePosition(1, 3) - 1));
    if (c.twoFiles)
      std::copy(nameA.begin(), nameA.end(), expectB.begin() + (BankNamePosition(2, 14) - 1));
    EXPECT_EQ(FirstDifference(now[0], expectA), -1);
    EXPECT_EQ(FirstDifference(now[1], expectB), -1);
  } else {
    EXPECT_EQ(failure, code::kDiskFull);
    EXPECT_TRUE(t.console.Sounds().empty());
    EXPECT_EQ(FirstDifference(now[0], before[0]), -1) << "every range of A.tm put back";
    EXPECT_EQ(FirstDifference(now[1], before[1]), -1) << "every range of B.tm put back";
  }
}

INSTANTIATE_TEST_SUITE_P(Banks, WholeBankChange,
                         ::testing::Values(BankCase{"IntoOneFile", false, 0},
                                           BankCase{"BetweenTwoFiles", true, 0},
                                           BankCase{"IntoOneFileFifthWriteTorn", false, 5},
                                           BankCase{"BetweenTwoFilesTenthWriteTorn", true, 10}),
                         ByLabel());

}  // namespace
}  // namespace velmorant
