#pragma once
// Entries and journals for the journal's tests: entries of made-up files and the bytes of a
// journal of committed ones, and the journal on disk: a TestProgram's scratch directory with
// memory files, its state folder beside it, and entries made against those files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/journal/journal.h"
#include "store/journal/journal_format.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant::journal_testing {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeMemoryFile;
using testing::TestProgram;

inline Bytes Filled(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 37 + i * 11);
  return b;
}

inline JournalFile FileNamed(const std::string& name, std::uint64_t inode) {
  return JournalFile{name, "/data/" + name, FileIdentity{64769, inode}};
}

// An Insert Sound of a record into user 1, bank `bank`, sound 1 of A.tm.
inline JournalEntry Insert(std::uint64_t id, int bank, int seed) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kInsertSound;
  e.files = {FileNamed("A.tm", 7)};
  e.ranges = {{0, testing::KnownRecordPosition(1, bank, 1), Filled(kRecordLength, seed),
               Filled(kRecordLength, seed + 1)}};
  return e;
}

// A swap across two files, and a bank name.
inline JournalEntry Swap(std::uint64_t id) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kSwapSound;
  e.files = {FileNamed("A.tm", 7), FileNamed("B.tm", 8)};
  const Bytes x = Filled(kRecordLength, 1), y = Filled(kRecordLength, 2);
  e.ranges = {{0, testing::KnownRecordPosition(1, 3, 2), x, y},
              {1, testing::KnownRecordPosition(2, 16, 8), y, x}};
  return e;
}

inline JournalEntry BankName(std::uint64_t id) {
  JournalEntry e;
  e.id = id;
  e.function = JournalFunction::kNameBank;
  e.files = {FileNamed("A.tm", 7)};
  e.ranges = {{0, testing::KnownBankNamePosition(2, 9), Filled(16, 3), Filled(16, 4)}};
  return e;
}

inline JournalEntry Reverting(const JournalEntry& e, std::uint64_t id, ChangeKind kind) {
  JournalEntry r = e;
  r.id = id;
  r.kind = kind;
  r.target = e.id;
  return r;
}

inline void Append(Bytes& out, const Bytes& record) {
  out.insert(out.end(), record.begin(), record.end());
}

inline Bytes Committed(const std::vector<JournalEntry>& entries) {
  Bytes out;
  for (const JournalEntry& e : entries) {
    Append(out, EncodeEntry(e));
    Append(out, EncodeMark(RecordType::kCommit, e.id));
  }
  return out;
}

inline std::vector<std::uint64_t> Ids(const JournalHistory& h) {
  std::vector<std::uint64_t> ids;
  for (const JournalEntry& e : h.changes) ids.push_back(e.id);
  return ids;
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

}  // namespace velmorant::journal_testing
