// The change journal on its own: the records and their checks, the history that undo and redo
// work on, the start-up that undoes an interrupted change, the rewrite that keeps the file
// small, and the folder it lives in. Every journal here is in a scratch directory.

#include "store/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/memory_file.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeMemoryFile;
using testing::TestProgram;

// Byte i is (seed * 37 + i * 11) mod 256. As 37 is odd, two seeds less than 256 apart give buffers
// that differ at every index, so old and new bytes made from neighbouring seeds can never be
// mistaken for each other. Filled(n, 1) starts 37, 48, 59.
Bytes Filled(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 37 + i * 11);
  return b;
}

// Makes up a path and an identity without touching the disk. Entries built from it serve the tests
// that work on bytes in memory; the fixture's MemoryFile takes the identity of a real file
// instead.
JournalFile FileNamed(const std::string& name, std::uint64_t inode) {
  return JournalFile{name, "/data/" + name, FileIdentity{64769, inode}};
}

// An Insert Sound of a record into user 1, bank `bank`, sound 1 of A.tm.
JournalEntry Insert(std::uint64_t id, int bank, int seed) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kInsertSound;
  e.files = {FileNamed("A.tm", 7)};
  // The leading 0 is an index into e.files. The old bytes come from seed and the new ones from
  // seed + 1, so no byte of the range is the same before and after.
  e.ranges = {{0, RecordPosition(1, bank, 1), Filled(kRecordLength, seed),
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
  // The two ranges mirror each other: what is old in A.tm is new in B.tm, and the other way round.
  // The first field picks the file, so this entry also covers a range whose file index is not 0.
  e.ranges = {{0, RecordPosition(1, 3, 2), x, y}, {1, RecordPosition(2, 16, 8), y, x}};
  return e;
}

// A range of 16 bytes, where the other builders use whole records: it shows that a range's length
// is read from the entry and not taken to be kRecordLength.
JournalEntry BankName(std::uint64_t id) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kNameBank;
  e.files = {FileNamed("A.tm", 7)};
  e.ranges = {{0, BankNamePosition(2, 9), Filled(16, 3), Filled(16, 4)}};
  return e;
}

// An undo or redo entry keeps the files and ranges of the change it reverts, with old and new
// bytes not swapped. Its kind gives the direction and its target the id of the change, while its
// own id must be a fresh one.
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

// Puts each entry's commit mark directly after it, as a run does that finishes every change. An
// empty list gives no bytes at all.
Bytes Committed(const std::vector<JournalEntry>& entries) {
  Bytes out;
  for (const JournalEntry& e : entries) {
    Append(out, EncodeEntry(e));
    Append(out, EncodeMark(RecordType::kCommit, e.id));
  }
  return out;
}

// Ids in the history's order, oldest first. Changes that are undone but can still be redone are
// among them, so tests check h.done as well to tell how many are in force.
std::vector<std::uint64_t> Ids(const JournalHistory& h) {
  std::vector<std::uint64_t> ids;
  for (const JournalEntry& e : h.changes) ids.push_back(e.id);
  return ids;
}

// The four entries differ in shape: one range, two files, a short range, and an undo with a
// target. The marks come after them, so they are records 4 and 5 of the scan.
TEST(JournalRecords, EntriesAndMarksReadBackAsWritten) {
  const std::vector<JournalEntry> entries = {Insert(1, 2, 5), Swap(2), BankName(3),
                                             Reverting(Swap(2), 4, ChangeKind::kUndo)};
  Bytes bytes;
  for (const JournalEntry& e : entries) {
    const Bytes record = EncodeEntry(e);
    // The damage test below finds its offsets with EncodedEntrySize, so the size it gives has to
    // match the encoded record exactly.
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
  // Three entries of the same shape, each with its mark, so pair n starts at n * pair. The offsets
  // below rest on this: the second entry starts at pair, the third at 2 * pair.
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
    // The mark of entry 2 is still whole after this, but a mark without its entry adds nothing to
    // the history, which leaves 1 and 3.
    b[pair + 100] ^= 0x40;  // a byte of the second entry's old record
    cases.push_back({"a failed checksum", b, {1, 3}, 1});
  }
  {
    Bytes b = whole;
    // With a length that cannot be right, the scan cannot jump to the end of the record. It has to
    // search for the next whole one, and still finds entry 3.
    b[pair + 7] = 0xFF;  // the second entry's length beyond any record's
    cases.push_back({"a length beyond the limit", b, {1, 3}, 1});
  }
  {
    // Two whole pairs and the first half of the third entry. The damage runs to the end of the
    // file, with no later record to stop at, and still counts once.
    Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(2 * pair + entry / 2));
    cases.push_back({"a short entry at the end", b, {1, 2}, 1});
  }
  {
    // The junk lies after the mark of entry 1 and before entry 2, so it costs no change: the
    // history has all three ids and the damage is still counted.
    Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(pair));
    Bytes junk = Filled(333, 9);
    Append(b, junk);
    b.insert(b.end(), whole.begin() + static_cast<std::ptrdiff_t>(pair), whole.end());
    cases.push_back({"bytes between two records", b, {1, 2, 3}, 1});
  }
  {
    // A fixed seed gives the same 20000 bytes on every run. No record is found in them, so the
    // whole buffer is one stretch and counts as 1, not once for each failed attempt.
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
    // An entry that is cut short is damage and not an interrupted change: recovery may work only
    // from an entry that was read whole.
    EXPECT_FALSE(replay.interrupted) << c.label;
  }
}

// The count in force goes 2 after a and b, 1 after the undo of b, 0 after the undo of a, and 1
// after the redo of a. The ids 10 to 12 never show up in the history, because undo and redo
// entries move the count and add no change.
TEST(JournalHistory, UndoRedoAndANewChangeThatDropsTheRedoChain) {
  const JournalEntry a = Insert(1, 1, 1), b = Insert(2, 2, 2), c = Insert(3, 3, 3);
  Bytes bytes =
      Committed({a, b, Reverting(b, 10, ChangeKind::kUndo), Reverting(a, 11, ChangeKind::kUndo),
                 Reverting(a, 12, ChangeKind::kRedo)});
  JournalReplay replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  EXPECT_EQ(Ids(replay.history), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(replay.history.done, 1u) << "a in force, b undone";
  // Undo and redo entries count here too: two changes, two undos and one redo.
  EXPECT_EQ(replay.committed, 5u);
  // An undo of anything but the last change in force changes nothing.
  Append(bytes, Committed({Reverting(b, 13, ChangeKind::kUndo)}));
  // b is already undone, so the last change in force is a, and entry 13 does not match it.
  EXPECT_EQ(ReplayJournal(ScanJournal(bytes), JournalLimits{}).history.done, 1u);
  Append(bytes, Committed({c}));
  replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  // b was undone when c came, so c takes its place and b can no longer be redone. Both remaining
  // changes are in force.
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
  // Pending entries are listed in file order, and interrupted holds the last of them. The commit
  // of b between them does not settle a.
  EXPECT_EQ(replay.pending, (std::vector<JournalEntry>{a, c}));
  ASSERT_TRUE(replay.interrupted);
  EXPECT_EQ(*replay.interrupted, c);
  EXPECT_EQ(Ids(replay.history), (std::vector<std::uint64_t>{2}));
  // An end mark closes an entry without making it a change: 3 leaves the pending list and does not
  // join the history.
  Append(bytes, EncodeMark(RecordType::kEnd, 3));
  replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
  EXPECT_EQ(replay.pending, (std::vector<JournalEntry>{a}));
  // Settled in place: spent is never replayed, settled counts as committed.
  const std::size_t first = EncodedEntrySize(a);
  // Both forms are made from the original entry before the loop overwrites it. Each must be as
  // long as that entry, since it is copied over the front of the file and the records behind it
  // must stay where they are.
  const Bytes spent = SettledRecord(std::span(bytes).first(first), RecordType::kSpentEntry);
  const Bytes settled = SettledRecord(std::span(bytes).first(first), RecordType::kSettledEntry);
  for (const auto& [record, history] :
       {std::pair{spent, std::vector<std::uint64_t>{2}}, {settled, {1, 2}}}) {
    std::copy(record.begin(), record.end(), bytes.begin());
    replay = ReplayJournal(ScanJournal(bytes), JournalLimits{});
    // No damage means that the settled form passes the record's checks at its new type, not just
    // that it was skipped.
    EXPECT_EQ(replay.damaged, 0);
    EXPECT_TRUE(replay.pending.empty());
    // Settled, entry 1 stands before 2 because its place in the file decides the order. Entry 3 is
    // missing in both cases, as its end mark closed it.
    EXPECT_EQ(Ids(replay.history), history);
  }
}

TEST(JournalHistory, KeepsTheNewestWithinTheLimitsAndCompactsToTheSameHistory) {
  JournalLimits limits;
  limits.keepEntries = 3;
  JournalHistory h;
  for (std::uint64_t id = 1; id <= 5; ++id)
    ApplyCommitted(h, Insert(id, static_cast<int>(id), 1), limits);
  // With room for 3, adding 4 drops 1 and adding 5 drops 2.
  EXPECT_EQ(Ids(h), (std::vector<std::uint64_t>{3, 4, 5}));
  // The undos must go from the newest back: change 5 at index 2 first, then 4 at index 1. This
  // leaves 3 in force and two changes to redo.
  ApplyCommitted(h, Reverting(h.changes[2], 20, ChangeKind::kUndo), limits);
  ApplyCommitted(h, Reverting(h.changes[1], 21, ChangeKind::kUndo), limits);
  EXPECT_EQ(h.done, 1u);

  // The history holds headers only; the rewrite reads each change's bytes back.
  EXPECT_TRUE(h.changes[0].ranges[0].oldBytes.empty());
  // The length has to outlast the bytes, as the header is what remains of a range in memory.
  EXPECT_EQ(h.changes[0].ranges[0].Length(), std::size_t{kRecordLength});
  // Ids for the rewrite to draw on, clear of 1 to 5, 20 and 21, which this history has used.
  std::uint64_t next = 100;
  // Rebuilds a change from its id alone. This works because the loop above used the id as the bank
  // and 1 as the seed; change one and the other must follow.
  const auto load = [](const JournalEntry& e) -> std::optional<JournalEntry> {
    return Insert(e.id, static_cast<int>(e.id), 1);
  };
  EXPECT_FALSE(CompactedJournal(h, [&next] { return next++; }, [](const JournalEntry&) {
    return std::optional<JournalEntry>();
  })) << "a change that cannot be read makes no journal";
  const Bytes compacted = *CompactedJournal(h, [&next] { return next++; }, load);
  const JournalReplay replay = ReplayJournal(ScanJournal(compacted), limits);
  EXPECT_EQ(Ids(replay.history), Ids(h));
  EXPECT_EQ(replay.history.done, 1u) << "the redo chain survives the rewrite";
  EXPECT_EQ(replay.committed, CompactedEntries(h));
  // Both sides hold headers without bytes, so this compares ids, files and ranges, not the record
  // contents.
  EXPECT_EQ(replay.history.changes, h.changes);

  // The byte limit: each Insert entry is about 1.5 KB.
  limits.keepEntries = 1000;
  // Two entries take about 3 KB and fit, a third would bring the sum to about 4.5 KB, so 4 and 5
  // remain. The entry limit of 1000 is set high to keep it out of the way.
  limits.keepBytes = 4000;
  JournalHistory small;
  for (std::uint64_t id = 1; id <= 5; ++id)
    ApplyCommitted(small, Insert(id, static_cast<int>(id), 1), limits);
  EXPECT_EQ(Ids(small), (std::vector<std::uint64_t>{4, 5}));
}

// The first argument wins when it is set; an empty string counts as not set. With neither of them
// there is no place for a journal, and the result is an empty string.
TEST(JournalLocation, StateHomeThenHome) {
  EXPECT_EQ(JournalLocation("/s", "/h"), "/s/velmorant");
  EXPECT_EQ(JournalLocation("", "/h"), "/h/.local/state/velmorant");
  EXPECT_EQ(JournalLocation(nullptr, "/h"), "/h/.local/state/velmorant");
  EXPECT_EQ(JournalLocation(nullptr, ""), "");
  EXPECT_EQ(JournalLocation(nullptr, nullptr), "");
}

// The journal on disk: a TestProgram's scratch directory, its state folder beside it.
struct JournalFiles : ::testing::Test {
  TestProgram t;
  // Refers into t, so t must stay declared before it: members are initialised in the order they
  // are declared.
  Journal& j = t.state.journal;
  Bytes a = MakeMemoryFile(1);

  // Every test starts with A.tm on disk holding exactly the bytes of a, which is also what an
  // undone change must restore.
  JournalFiles() { TestProgram::WriteFile(t.Dir() / "A.tm", a); }
  JournalFile MemoryFile(const std::string& name) {
    struct stat st {};
    ::stat((t.Dir() / name).c_str(), &st);
    // Recovery compares the device and inode in the entry with the file it finds under the name,
    // so they are read from the file itself.
    return JournalFile{
        name, (t.Dir() / name).string(),
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
  }
  // Gives an entry without setting an id; tests that write the entry into the journal themselves
  // set one.
  JournalEntry InsertIntoA(int bank, const Bytes& record) {
    JournalEntry e;
    e.function = JournalFunction::kInsertSound;
    e.files = {MemoryFile("A.tm")};
    const long long p = RecordPosition(1, bank, 1);
    // Positions count from 1, hence p - 1 as the index. The old bytes are taken from a and not
    // from the disk, so the entry is true only of an A.tm that held a before the change.
    e.ranges = {{0, p, Bytes(a.begin() + (p - 1), a.begin() + (p - 1 + kRecordLength)), record}};
    return e;
  }
  // Plants a journal as an earlier run would have left it. The folder has to be made here, since
  // opening a journal makes none.
  void WriteJournal(const Bytes& bytes) {
    fs::create_directories(t.JournalFile().parent_path());
    TestProgram::WriteFile(t.JournalFile(), bytes);
  }
  // Plays the next start of the program and returns what it would tell the user, or an empty
  // string when there is nothing to say. The restart comes first, so that the history checked
  // afterwards is the one read from the file.
  std::string Open() {
    std::string notice;
    t.Restart();
    OpenJournal(t.files, j, notice);
    return notice;
  }
  // Journals a change the way Change does, without writing the memory file.
  void Journalled(JournalEntry e) {
    std::string reason;
    // A failed ASSERT returns from this helper only, not from the test that called it, which then
    // goes on.
    ASSERT_TRUE(BeginJournalEntry(t.files, j, e, reason)) << reason;
    ASSERT_TRUE(CommitJournalEntry(t.files, j, reason)) << reason;
    // Committing writes the file; the history in memory is brought up to date separately. This has
    // to come before the compaction, which builds the new file from the history.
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
  // The lost 10 bytes spoil the only entry, and the random bytes follow it directly, so together
  // they form one stretch of damage, reported as 1.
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
  const long long p = RecordPosition(1, 3, 1);
  // The first 300 bytes are new and the rest still old. Each byte matches one side of the entry,
  // which is what lets recovery write the old record back.
  std::fill(half.begin() + (p - 1), half.begin() + (p - 1 + 300), std::uint8_t{0x55});
  TestProgram::WriteFile(t.Dir() / "A.tm", half);

  EXPECT_EQ(Open(), "Interrupted change undone: Insert Sound, A.tm");
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), a);
  EXPECT_TRUE(j.history.changes.empty()) << "an interrupted change is not undoable";
  // Puts the same half-written state back, which would qualify for an undo again if the entry were
  // still pending.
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
  const long long p = RecordPosition(1, 3, 1);
  // Unlike the half-written case, every byte of the range now holds its new value, so recovery has
  // nothing to repair and commits the change.
  std::copy(record.begin(), record.end(), written.begin() + (p - 1));
  TestProgram::WriteFile(t.Dir() / "A.tm", written);

  EXPECT_EQ(Open(), "");
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), written) << "the change stands";
  ASSERT_EQ(j.history.changes.size(), 1u) << "and it can be undone";
  // The history keeps headers only, so the entry is read back from the journal file to compare its
  // bytes as well.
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
  // The refusal is final: the entry is settled, and the next start does not report it again.
  EXPECT_EQ(Open(), "");
}

TEST_F(JournalFiles, TheFolderIsMadePrivateAndTheFileGrowsByAppending) {
  EXPECT_EQ(Open(), "");
  EXPECT_FALSE(fs::exists(t.StateHome())) << "reading finds nothing and makes nothing";
  Journalled(InsertIntoA(1, Bytes(kRecordLength, 1)));
  Journalled(InsertIntoA(2, Bytes(kRecordLength, 2)));
  // Neither folder existed before the first change, so the journal made both, and both must be
  // closed to other users.
  for (const fs::path& folder : {t.StateHome(), t.StateHome() / "velmorant"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  struct stat st {};
  ASSERT_EQ(::stat(t.JournalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The size kept in memory must follow each append and agree with the file on disk.
  EXPECT_EQ(static_cast<long long>(st.st_size), j.fileBytes);
  EXPECT_EQ(Open(), "");
  EXPECT_EQ(j.history.changes.size(), 2u);
  EXPECT_EQ(j.history.done, 2u);
}

TEST_F(JournalFiles, PastItsLimitTheFileIsRewrittenBesideAndRenamedOver) {
  // After four changes the history holds 3 but the file still has 4 entries, which is at the limit
  // and not past it. The fifth makes the rewrite due, and banks 3, 4 and 5 remain.
  j.limits.keepEntries = 3;
  j.limits.compactEntries = 4;
  for (int bank = 1; bank <= 4; ++bank) Journalled(InsertIntoA(bank, Bytes(kRecordLength, 9)));
  struct stat before {};
  ::stat(t.JournalFile().c_str(), &before);
  Journalled(InsertIntoA(5, Bytes(kRecordLength, 9)));  // the fifth entry passes the limit
  struct stat after {};
  ::stat(t.JournalFile().c_str(), &after);
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number.
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file took the name";
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(j.fileEntries, 3u);
  const JournalReplay replay =
      ReplayJournal(ScanJournal(TestProgram::ReadFile(t.JournalFile())), j.limits);
  ASSERT_EQ(replay.history.changes.size(), 3u);
  EXPECT_EQ(replay.history.changes[0].ranges[0].position, RecordPosition(1, 3, 1));
  EXPECT_EQ(replay.history.changes[2].ranges[0].position, RecordPosition(1, 5, 1));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.JournalFile().parent_path()),
                          fs::directory_iterator()),
            1)
      << "nothing is left beside it";
}

TEST_F(JournalFiles, AJournalThatCannotBeWrittenGivesTheReason) {
  // A folder under a plain file cannot be made (whoever runs the test).
  TestProgram::WriteFile(t.Dir() / "plain", Bytes(1, 0));
  // One component of this path is a plain file, so making the folder fails with ENOTDIR even for
  // root, whom permissions would not stop.
  j.directory = (t.Dir() / "plain" / "velmorant").string();
  JournalEntry e = InsertIntoA(1, Bytes(kRecordLength, 1));
  std::string reason;
  EXPECT_FALSE(BeginJournalEntry(t.files, j, e, reason));
  EXPECT_EQ(reason, "Not a directory");
  // A begin that failed must leave no entry open, or the journal would seem to have a change
  // running.
  EXPECT_FALSE(j.entryOpen);
}

}  // namespace
}  // namespace velmorant
