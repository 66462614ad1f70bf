// The change journal on its own: the records and their checks, the history that undo and redo
// work on, the start-up that undoes an interrupted change, the rewrite that keeps the file
// small, and the folder it lives in. Every journal here is in a scratch directory.

#include "store/journal/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeMemoryFile;
using testing::TestProgram;

Bytes Filled(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 37 + i * 11);
  return b;
}

JournalFile FileNamed(const std::string& name, std::uint64_t inode) {
  return JournalFile{name, "/data/" + name, FileIdentity{64769, inode}};
}

// An Insert Sound of a record into user 1, bank `bank`, sound 1 of A.tm.
JournalEntry Insert(std::uint64_t id, int bank, int seed) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kInsertSound;
  e.files = {FileNamed("A.tm", 7)};
  e.ranges = {{0, testing::KnownRecordPosition(1, bank, 1), Filled(kRecordLength, seed),
               Filled(kRecordLength, seed + 1)}};
  return e;
}

// A swap across two files, and a bank name.
JournalEntry Swap(std::uint64_t id) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kSwapSound;
  e.files = {FileNamed("A.tm", 7), FileNamed("B.tm", 8)};
  const Bytes x = Filled(kRecordLength, 1), y = Filled(kRecordLength, 2);
  e.ranges = {{0, testing::KnownRecordPosition(1, 3, 2), x, y},
              {1, testing::KnownRecordPosition(2, 16, 8), y, x}};
  return e;
}

JournalEntry BankName(std::uint64_t id) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kNameBank;
  e.files = {FileNamed("A.tm", 7)};
  e.ranges = {{0, testing::KnownBankNamePosition(2, 9), Filled(16, 3), Filled(16, 4)}};
  return e;
}

JournalEntry Reverting(const JournalEntry& e, std::uint64_t id, ChangeKind kind) {
  JournalEntry r = e;
  r.id = id;
  r.kind = kind;
  r.target = e.id;
  return r;
}

void Append(Bytes& out, const Bytes& record) {
  out.insert(out.end(), record.begin(), record.end());
}

Bytes Committed(const std::vector<JournalEntry>& entries) {
  Bytes out;
  for (const JournalEntry& e : entries) {
    Append(out, EncodeEntry(e));
    Append(out, EncodeMark(RecordType::kCommit, e.id));
  }
  return out;
}

std::vector<std::uint64_t> Ids(const JournalHistory& h) {
  std::vector<std::uint64_t> ids;
  for (const JournalEntry& e : h.changes) ids.push_back(e.id);
  return ids;
}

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

TEST(JournalLocation, StateHomeThenHome) {
  EXPECT_EQ(JournalLocation("/s", "/h"), "/s/velmorant");
  EXPECT_EQ(JournalLocation("", "/h"), "/h/.local/state/velmorant");
  EXPECT_EQ(JournalLocation(nullptr, "/h"), "/h/.local/state/velmorant");
  EXPECT_EQ(JournalLocation(nullptr, ""), "");
  EXPECT_EQ(JournalLocation(nullptr, nullptr), "");
  EXPECT_EQ(JournalLocation("state", "/h"), "/h/.local/state/velmorant") << "relative: ignored";
  EXPECT_EQ(JournalLocation("./s", nullptr), "");
}

// The journal on disk: a TestProgram's scratch directory, its state folder beside it.
struct JournalFiles : ::testing::Test {
  TestProgram t;
  Journal& j = t.state.journal;
  Bytes a = MakeMemoryFile(1);

  JournalFiles() { TestProgram::WriteFile(t.Dir() / "A.tm", a); }
  JournalFile MemoryFile(const std::string& name) {
    struct stat st {};
    ::stat((t.Dir() / name).c_str(), &st);
    return JournalFile{
        name, (t.Dir() / name).string(),
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
  }
  JournalEntry InsertIntoA(int bank, const Bytes& record) {
    JournalEntry e;
    e.function = JournalFunction::kInsertSound;
    e.files = {MemoryFile("A.tm")};
    const long long p = testing::KnownRecordPosition(1, bank, 1);
    e.ranges = {{0, p, Bytes(a.begin() + (p - 1), a.begin() + (p - 1 + kRecordLength)), record}};
    return e;
  }
  void WriteJournal(const Bytes& bytes) {
    fs::create_directories(t.JournalFile().parent_path());
    TestProgram::WriteFile(t.JournalFile(), bytes);
  }
  std::string Open() {
    std::string notice;
    t.Restart();
    OpenJournal(t.files, j, notice);
    return notice;
  }
  // Journals a change the way Change does, without writing the memory file.
  void Journalled(JournalEntry e) {
    std::string reason;
    ASSERT_TRUE(BeginJournalEntry(t.files, j, e, reason)) << reason;
    ASSERT_TRUE(CommitJournalEntry(t.files, j, reason)) << reason;
    ApplyCommitted(j.history, e, j.limits);
    std::string notice;
    CompactJournalIfDue(t.files, j, notice);
    EXPECT_EQ(notice, "");
  }
};

TEST_F(JournalFiles, ACorruptJournalChangesNothingAndIsReportedOnce) {
  // A whole entry that would put a record into A.tm, then one cut short, then random bytes.
  JournalEntry e = InsertIntoA(3, Bytes(kRecordLength, 0x55));
  e.id = 77;
  Bytes bytes = EncodeEntry(e);
  bytes.resize(bytes.size() - 10);
  std::mt19937 random(5);
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  WriteJournal(bytes);
  EXPECT_EQ(Open(), "Damaged journal entries ignored: 1");
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), a);
  EXPECT_TRUE(j.history.changes.empty());
  EXPECT_EQ(Open(), "") << "the damage is dropped by the rewrite and reported once";
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), a);
}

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

TEST_F(JournalFiles, TheFolderIsMadePrivateAndTheFileGrowsByAppending) {
  EXPECT_EQ(Open(), "");
  EXPECT_FALSE(fs::exists(t.StateHome())) << "reading finds nothing and makes nothing";
  Journalled(InsertIntoA(1, Bytes(kRecordLength, 1)));
  Journalled(InsertIntoA(2, Bytes(kRecordLength, 2)));
  for (const fs::path& folder : {t.StateHome(), t.StateHome() / "velmorant"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  struct stat st {};
  ASSERT_EQ(::stat(t.JournalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(static_cast<long long>(st.st_size), j.fileBytes);
  EXPECT_EQ(Open(), "");
  EXPECT_EQ(j.history.changes.size(), 2u);
  EXPECT_EQ(j.history.done, 2u);
}

TEST_F(JournalFiles, PastItsLimitTheFileIsRewrittenBesideAndRenamedOver) {
  j.limits.keepEntries = 3;
  j.limits.compactEntries = 4;
  for (int bank = 1; bank <= 4; ++bank) Journalled(InsertIntoA(bank, Bytes(kRecordLength, 9)));
  struct stat before {};
  ::stat(t.JournalFile().c_str(), &before);
  Journalled(InsertIntoA(5, Bytes(kRecordLength, 9)));  // the fifth entry passes the limit
  struct stat after {};
  ::stat(t.JournalFile().c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file took the name";
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(j.fileEntries, 3u);
  const JournalReplay replay =
      ReplayJournal(ScanJournal(TestProgram::ReadFile(t.JournalFile())), j.limits);
  ASSERT_EQ(replay.history.changes.size(), 3u);
  EXPECT_EQ(replay.history.changes[0].ranges[0].position, testing::KnownRecordPosition(1, 3, 1));
  EXPECT_EQ(replay.history.changes[2].ranges[0].position, testing::KnownRecordPosition(1, 5, 1));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.JournalFile().parent_path()),
                          fs::directory_iterator()),
            1)
      << "nothing is left beside it";
}

TEST_F(JournalFiles, AJournalThatCannotBeWrittenGivesTheReason) {
  // A folder under a plain file cannot be made (whoever runs the test).
  TestProgram::WriteFile(t.Dir() / "plain", Bytes(1, 0));
  j.directory = (t.Dir() / "plain" / "velmorant").string();
  JournalEntry e = InsertIntoA(1, Bytes(kRecordLength, 1));
  std::string reason;
  EXPECT_FALSE(BeginJournalEntry(t.files, j, e, reason));
  EXPECT_EQ(reason, "Not a directory");
  EXPECT_FALSE(j.entryOpen);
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

// The journal on disk for the trust, recovery and instance rules.
struct JournalRules : JournalFiles {
  Bytes b = MakeMemoryFile(2);
  JournalRules() { TestProgram::WriteFile(t.Dir() / "B.tm", b); }
  Bytes A() const { return TestProgram::ReadFile(t.Dir() / "A.tm"); }
  Bytes B() const { return TestProgram::ReadFile(t.Dir() / "B.tm"); }
  static Bytes RecordOf(const Bytes& file, long long position) {
    return Bytes(file.begin() + (position - 1), file.begin() + (position - 1 + kRecordLength));
  }
  static void Put(Bytes& file, long long position, const Bytes& record) {
    std::copy(record.begin(), record.end(), file.begin() + (position - 1));
  }
  // A swap of user 1 bank 3 sound 2 of A.tm with user 2 bank 16 sound 8 of B.tm.
  JournalEntry SwapAB(std::uint64_t id) {
    JournalEntry e;
    e.id = id;
    e.function = JournalFunction::kSwapSound;
    e.files = {MemoryFile("A.tm"), MemoryFile("B.tm")};
    const long long pa = RecordPosition(1, 3, 2), pb = RecordPosition(2, 16, 8);
    e.ranges = {{0, pa, RecordOf(a, pa), RecordOf(b, pb)},
                {1, pb, RecordOf(b, pb), RecordOf(a, pa)}};
    return e;
  }
};

// Whatever stands in the journal's place that is not the user's own is never read or written:
// the program runs without undo and says why, at the start and at the first change.
TEST_F(JournalRules, AJournalThatIsNotTheUsersOwnIsNeitherReadNorWritten) {
  const fs::path folder = t.JournalFile().parent_path();
  const fs::path elsewhere = t.Dir() / "elsewhere";
  struct Case {
    const char* label;
    std::function<void()> plant;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"the file a link to a text file",
       [&] {
         fs::create_directories(folder);
         TestProgram::WriteText(elsewhere, "a text of the user\n");
         fs::create_symlink(elsewhere, t.JournalFile());
       },
       "the journal is a link"},
      {"the file a link to an empty file",
       [&] {
         fs::create_directories(folder);
         TestProgram::WriteText(elsewhere, "");
         fs::create_symlink(elsewhere, t.JournalFile());
       },
       "the journal is a link"},
      {"the file a second name of another file",
       [&] {
         fs::create_directories(folder);
         TestProgram::WriteFile(elsewhere, Committed({}));
         fs::create_hard_link(elsewhere, t.JournalFile());
       },
       "the journal is a link"},
      {"the folder a link",
       [&] {
         fs::create_directories(elsewhere);
         fs::create_directories(t.StateHome());
         fs::create_directory_symlink(elsewhere, folder);
       },
       "the journal is a link"},
      {"the folder writable by others",
       [&] {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::all);
       },
       "the journal belongs to another user"},
      {"the file writable by the group",
       [&] {
         fs::create_directories(folder);
         TestProgram::WriteFile(t.JournalFile(), Committed({}));
         fs::permissions(t.JournalFile(), fs::perms::group_write, fs::perm_options::add);
       },
       "the journal belongs to another user"},
      {"the folder another user's",
       [&] {
         fs::create_directories(folder);
         ASSERT_EQ(::chown(folder.c_str(), t.files.EffectiveUser() + 1, 0), 0);
       },
       "the journal belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(t.StateHome());
    fs::remove_all(elsewhere);
    c.plant();
    std::error_code ec;
    const auto before =
        fs::is_regular_file(elsewhere, ec) ? TestProgram::ReadFile(elsewhere) : Bytes{};
    // A forged interrupted entry in the file would put 713 bytes into A.tm.
    EXPECT_EQ(Open(), std::string("Undo not available: ") + c.reason);
    JournalEntry e = InsertIntoA(1, Bytes(kRecordLength, 1));
    std::string reason;
    EXPECT_FALSE(BeginJournalEntry(t.files, j, e, reason));
    EXPECT_EQ(reason, c.reason);
    if (fs::is_regular_file(elsewhere, ec)) {
      EXPECT_EQ(TestProgram::ReadFile(elsewhere), before) << "nothing written through it";
    }
    EXPECT_EQ(A(), a);
  }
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

// A second instance (another open of the journal's folder) runs without undo and never touches
// a change the first has open.
TEST_F(JournalRules, ASecondInstanceRunsWithoutUndo) {
  Journalled(InsertIntoA(1, Bytes(kRecordLength, 1)));
  JournalEntry running = InsertIntoA(2, Bytes(kRecordLength, 2));
  std::string reason;
  ASSERT_TRUE(BeginJournalEntry(t.files, j, running, reason)) << reason;
  Bytes fileA = a;
  Put(fileA, RecordPosition(1, 2, 1), Bytes(kRecordLength, 2));
  TestProgram::WriteFile(t.Dir() / "A.tm", Bytes(fileA.begin(), fileA.end()));

  PosixFileSystem other;
  Journal second;
  second.directory = j.directory;
  std::string notice;
  OpenJournal(other, second, notice);
  EXPECT_EQ(notice, "Undo not available: another velmorant uses the journal");
  EXPECT_TRUE(second.history.changes.empty());
  EXPECT_EQ(A(), fileA) << "the first one's running change is left alone";
  JournalEntry e = InsertIntoA(3, Bytes(kRecordLength, 3));
  EXPECT_FALSE(BeginJournalEntry(other, second, e, reason));
  EXPECT_EQ(reason, "another velmorant uses the journal");
  ASSERT_TRUE(CommitJournalEntry(t.files, j, reason)) << reason;
}

// A rewrite that cannot be made is said once, and the folder is flushed after a rewrite's rename.
TEST_F(JournalRules, ARewriteIsFlushedIntoTheFolderOrSaidOnceWhenItCannotBeMade) {
  j.limits.keepEntries = 2;
  j.limits.compactEntries = 2;
  testing::FaultyFileSystem faulty(t.files);
  faulty.FailNth(testing::FsCall::kRename, 1, EROFS);
  std::string notice;
  for (int bank = 1; bank <= 5; ++bank) {
    JournalEntry e = InsertIntoA(bank, Bytes(kRecordLength, 9));
    std::string reason;
    ASSERT_TRUE(BeginJournalEntry(faulty, j, e, reason)) << reason;
    ASSERT_TRUE(CommitJournalEntry(faulty, j, reason)) << reason;
    ApplyCommitted(j.history, e, j.limits);
    CompactJournalIfDue(faulty, j, notice);
  }
  EXPECT_EQ(notice, "Undo history not compacted: Read-only file system");
  EXPECT_EQ(faulty.Calls(testing::FsCall::kRename), 1) << "not tried again this run";

  // The next run rewrites it.
  faulty.ClearFault();
  t.Restart();
  j.limits.keepEntries = 2;
  j.limits.compactEntries = 2;
  faulty.Reset();
  std::string newNotice;
  OpenJournal(faulty, j, newNotice);
  EXPECT_EQ(newNotice, "");
  const auto& trace = faulty.Trace();
  const auto rename = std::find_if(trace.begin(), trace.end(), [](const testing::FsCallRecord& r) {
    return r.kind == testing::FsCall::kRename;
  });
  ASSERT_NE(rename, trace.end());
  EXPECT_TRUE(std::any_of(rename, trace.end(), [&](const testing::FsCallRecord& r) {
    return r.kind == testing::FsCall::kSync && r.path == j.directory;
  })) << "the folder is flushed after the rename";
  EXPECT_EQ(j.history.changes.size(), 2u);
}

// Start-up reads an entry's header only: damage inside its bytes shows when they are read, and
// the next rewrite drops that entry.
TEST_F(JournalFiles, AnEntryDamagedInItsBytesIsFoundWhenTheyAreRead) {
  JournalEntry e = InsertIntoA(3, Bytes(kRecordLength, 0x55));
  e.id = 5;
  Bytes bytes = Committed({e});
  bytes[300] ^= 0x01;  // within the old record
  WriteJournal(bytes);
  EXPECT_EQ(Open(), "");
  ASSERT_EQ(j.history.changes.size(), 1u);
  EXPECT_FALSE(ReadJournalEntry(t.files, j, j.history.changes[0]));
  t.Restart();
  j.limits.compactEntries = 0;  // the start rewrites the journal
  std::string notice;
  OpenJournal(t.files, j, notice);
  EXPECT_EQ(notice, "");
  EXPECT_TRUE(j.history.changes.empty());
  EXPECT_TRUE(ScanJournal(TestProgram::ReadFile(t.JournalFile())).records.empty());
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
