// The change journal's file: its folder and whose it is, a damaged or unwritable journal, the
// rewrite that keeps the file small, and a second instance. Every journal here is in a scratch
// directory.

#include "store/journal/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "store/journal/journal_fixture.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using namespace journal_testing;

TEST(JournalLocation, StateHomeThenHome) {
  EXPECT_EQ(JournalLocation("/s", "/h"), "/s/velmorant");
  EXPECT_EQ(JournalLocation("", "/h"), "/h/.local/state/velmorant");
  EXPECT_EQ(JournalLocation(nullptr, "/h"), "/h/.local/state/velmorant");
  EXPECT_EQ(JournalLocation(nullptr, ""), "");
  EXPECT_EQ(JournalLocation(nullptr, nullptr), "");
  EXPECT_EQ(JournalLocation("state", "/h"), "/h/.local/state/velmorant") << "relative: ignored";
  EXPECT_EQ(JournalLocation("./s", nullptr), "");
}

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

}  // namespace
}  // namespace velmorant
