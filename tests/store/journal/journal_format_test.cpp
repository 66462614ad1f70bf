// The journal's records and their checks, and the history that undo and redo work on, built
// from them: what the journal file holds, without a file.

#include "store/journal/journal_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/journal/journal_fixture.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using namespace journal_testing;

TEST(JournalRecords, EntriesAndMarksReadBackAsWritten) {
  std::vector<JournalEntry> entries = {Insert(1, 2, 5), Swap(2), BankName(3),
                                       Reverting(Swap(2), 4, ChangeKind::kUndo)};
  entries[1].time = 1798761600;  // the time of the change and the files' sizes are kept
  entries[1].files[0].size = 262144;
  entries[1].files[1].size = 0;
  Bytes bytes;
  for (const JournalEntry& e : entries) {
    const Bytes record = EncodeEntry(e);
    EXPECT_EQ(record.size(), EncodedEntrySize(e));
    Append(bytes, record);
  }
  Append(bytes, EncodeMark(RecordType::kCommit, 1));
  Append(bytes, EncodeMark(RecordType::kEnd, 2));
  const JournalScan scan = ScanJournal(bytes);
  EXPECT_EQ(scan.damaged, 0);
  ASSERT_EQ(scan.records.size(), entries.size() + 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(scan.records[i].type, RecordType::kEntry);
    EXPECT_EQ(scan.records[i].entry, entries[i]) << i;
  }
  EXPECT_EQ(scan.records[4].type, RecordType::kCommit);
  EXPECT_EQ(scan.records[4].id, 1u);
  EXPECT_EQ(scan.records[5].type, RecordType::kEnd);
  EXPECT_EQ(scan.records[5].id, 2u);
  // The standard check value of CRC-32.
  const std::string nine = "123456789";
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const std::uint8_t*>(nine.data()), nine.size())),
            0xCBF43926u);
}

// Damage of every kind is skipped up to the next whole record and counted once per stretch.
TEST(JournalRecords, DamageIsSkippedAndCounted) {
  const Bytes whole = Committed({Insert(1, 1, 1), Insert(2, 2, 2), Insert(3, 3, 3)});
  const std::size_t entry = EncodedEntrySize(Insert(1, 1, 1));
  const std::size_t pair = entry + kEncodedMarkSize;
  struct Case {
    const char* label;
    Bytes bytes;
    std::vector<std::uint64_t> history;
    int damaged;
  };
  std::vector<Case> cases;
  {
    Bytes b = whole;
    b[pair + 100] ^= 0x40;  // a byte of the second entry's old record
    cases.push_back({"a failed checksum", b, {1, 3}, 1});
  }
  {
    Bytes b = whole;
    b[pair + 7] = 0xFF;  // the second entry's length beyond any record's
    cases.push_back({"a length beyond the limit", b, {1, 3}, 1});
  }
  {
    Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(2 * pair + entry / 2));
    cases.push_back({"a short entry at the end", b, {1, 2}, 1});
  }
  {
    Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(pair));
    Bytes junk = Filled(333, 9);
    Append(b, junk);
    b.insert(b.end(), whole.begin() + static_cast<std::ptrdiff_t>(pair), whole.end());
    cases.push_back({"bytes between two records", b, {1, 2, 3}, 1});
  }
  {
    std::mt19937 random(11);
    Bytes b(20000);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    cases.push_back({"random bytes", b, {}, 1});
  }
  for (const Case& c : cases) {
    const JournalScan scan = ScanJournal(c.bytes);
    const JournalReplay replay = ReplayJournal(scan, JournalLimits{});
    EXPECT_EQ(Ids(replay.history), c.history) << c.label;
    EXPECT_EQ(scan.damaged, c.damaged) << c.label;
    EXPECT_FALSE(replay.interrupted) << c.label;
  }
}

TEST(JournalHistory, UndoRedoAndANewChangeThatDropsTheRedoChain) {
  const JournalEntry a = Insert(1, 1, 1), b = Insert(2, 2, 2), c = Insert(3, 3, 3);
  Bytes bytes =
      Committed({a, b, Reverting(b, 10, ChangeKind::kUndo), Reverting(a, 11, ChangeKind::kUndo),
                 Reverting(a, 12, ChangeKind::kRedo)});
  JournalReplay replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  EXPECT_EQ(Ids(replay.history), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(replay.history.done, 1u) << "a in force, b undone";
  EXPECT_EQ(replay.committed, 5u);
  // An undo of anything but the last change in force changes nothing.
  Append(bytes, Committed({Reverting(b, 13, ChangeKind::kUndo)}));
  EXPECT_EQ(ReplayJournal(ScanJournal(bytes), JournalLimits{}).history.done, 1u);
  Append(bytes, Committed({c}));
  replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  EXPECT_EQ(Ids(replay.history), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(replay.history.done, 2u);
}

// An entry without marks stays interrupted whatever follows it (a change of a later run, whose
// start could not settle it), until a mark or its settling in place decides it.
TEST(JournalHistory, EveryEntryWithoutMarksIsInterrupted) {
  const JournalEntry a = Insert(1, 1, 1), b = Insert(2, 2, 2), c = Insert(3, 3, 3);
  Bytes bytes = EncodeEntry(a);
  Append(bytes, Committed({b}));
  Append(bytes, EncodeEntry(c));
  JournalReplay replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  EXPECT_EQ(replay.pending, (std::vector<JournalEntry>{a, c}));
  ASSERT_TRUE(replay.interrupted);
  EXPECT_EQ(*replay.interrupted, c);
  EXPECT_EQ(Ids(replay.history), (std::vector<std::uint64_t>{2}));
  Append(bytes, EncodeMark(RecordType::kEnd, 3));
  replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  EXPECT_EQ(replay.pending, (std::vector<JournalEntry>{a}));
  // Settled in place: spent is never replayed, settled counts as committed.
  const std::size_t first = EncodedEntrySize(a);
  const Bytes spent = SettledRecord(std::span(bytes).first(first), RecordType::kSpentEntry);
  const Bytes settled = SettledRecord(std::span(bytes).first(first), RecordType::kSettledEntry);
  for (const auto& [record, history] :
       {std::pair{spent, std::vector<std::uint64_t>{2}}, {settled, {1, 2}}}) {
    std::copy(record.begin(), record.end(), bytes.begin());
    replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
    EXPECT_EQ(replay.damaged, 0);
    EXPECT_TRUE(replay.pending.empty());
    EXPECT_EQ(Ids(replay.history), history);
  }
}

TEST(JournalHistory, KeepsTheNewestWithinTheLimitsAndCompactsToTheSameHistory) {
  JournalLimits limits;
  limits.keepEntries = 3;
  JournalHistory h;
  for (std::uint64_t id = 1; id <= 5; ++id)
    ApplyCommitted(h, Insert(id, static_cast<int>(id), 1), limits);
  EXPECT_EQ(Ids(h), (std::vector<std::uint64_t>{3, 4, 5}));
  ApplyCommitted(h, Reverting(h.changes[2], 20, ChangeKind::kUndo), limits);
  ApplyCommitted(h, Reverting(h.changes[1], 21, ChangeKind::kUndo), limits);
  EXPECT_EQ(h.done, 1u);

  // The history holds headers only; the rewrite reads each change's bytes back.
  EXPECT_TRUE(h.changes[0].ranges[0].oldBytes.empty());
  EXPECT_EQ(h.changes[0].ranges[0].Length(), std::size_t{kRecordLength});
  std::uint64_t next = 100;
  const auto load = [](const JournalEntry& e) -> std::optional<JournalEntry> {
    return Insert(e.id, static_cast<int>(e.id), 1);
  };
  EXPECT_FALSE(CompactedJournal(
      h, [&next] { return next++; },
      [](const JournalEntry&) { return std::optional<JournalEntry>(); }))
      << "a change that cannot be read makes no journal";
  const Bytes compacted = *CompactedJournal(
      h, [&next] { return next++; }, load);
  const JournalReplay replay = ReplayJournal(ScanJournal(compacted), limits);
  EXPECT_EQ(Ids(replay.history), Ids(h));
  EXPECT_EQ(replay.history.done, 1u) << "the redo chain survives the rewrite";
  EXPECT_EQ(replay.committed, CompactedEntries(h));
  EXPECT_EQ(replay.history.changes, h.changes);

  // The byte limit: each Insert entry is about 1.5 KB.
  limits.keepEntries = 1000;
  limits.keepBytes = 4000;
  JournalHistory small;
  for (std::uint64_t id = 1; id <= 5; ++id)
    ApplyCommitted(small, Insert(id, static_cast<int>(id), 1), limits);
  EXPECT_EQ(Ids(small), (std::vector<std::uint64_t>{4, 5}));
}

// An entry as the first writers made it (record type 1: no time and no sizes) still reads.
TEST(JournalRecords, AnEntryWithoutTimeAndSizesStillReads) {
  const JournalEntry e = Insert(5, 2, 2);
  Bytes record = EncodeEntry(e);
  // Drop the time and the one file's size from the payload; type 1; length and checksum anew.
  record.erase(record.end() - 4 - 16, record.end() - 4);
  record[4] = 1;
  const std::uint32_t n = static_cast<std::uint32_t>(record.size() - 13);
  for (int i = 0; i < 4; ++i) record[5 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  const std::uint32_t crc = Crc32(std::span(record).subspan(4, 5 + n));
  for (int i = 0; i < 4; ++i) record[9 + n + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  const JournalScan scan = ScanJournal(record);
  ASSERT_EQ(scan.records.size(), 1u);
  EXPECT_EQ(scan.damaged, 0);
  EXPECT_EQ(scan.records[0].entry, e);
  EXPECT_EQ(scan.records[0].entry.files[0].size, -1) << "not known";
}

// Headers that each claim the longest payload are skipped at once, and the whole record after
// them is found.
TEST(JournalRecords, HeadersClaimingTheLongestPayloadAreSkipped) {
  Bytes bytes;
  for (int i = 0; i < 2000; ++i) {
    const Bytes header = {'V', 'M', 'J', 1, 4, 0x00, 0x00, 0x01, 0x00};  // 64 KiB
    Append(bytes, header);
  }
  Append(bytes, Committed({Insert(9, 4, 4)}));
  const JournalScan scan = ScanJournal(bytes);
  EXPECT_EQ(scan.damaged, 1);
  ASSERT_EQ(scan.records.size(), 2u);
  EXPECT_EQ(scan.records[0].entry, Insert(9, 4, 4));
  EXPECT_EQ(scan.records[0].offset, 2000 * 9);
}

}  // namespace
}  // namespace velmorant
