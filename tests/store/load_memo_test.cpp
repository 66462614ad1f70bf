/*
 * Drives the dialog that loads a memory file into a memo, and the reading of the bank and sound
 * names behind it. Files and typed keys are set up first, then RunLoad runs the dialog to its end,
 * and the tests look at the memo table, the editor position, the sounds and the kept screens. The
 * ReadMemoNames tests skip the dialog and set the editor's memo number and that memo's file name
 * themselves, since the reading starts from these two. MakeMemoryFile and the name helpers work
 * from the same seed, so expected names can be computed instead of stored.
 */
#include "store/load_memo.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::BankNameFor;
using testing::Bytes;
using testing::FaultyFileSystem;
using testing::FsCall;
using testing::MakeMemoryFile;
using testing::SoundNameFor;
using testing::TestProgram;

// Runs LoadMemo and reports the failure code it ended with (0 when it returned).
int RunLoad(TestProgram& t) {
  // Just a Failure is turned into a number. The state in t stays readable afterwards, so tests can
  // check what a failed load left behind.
  try {
    t.Call(LoadMemo);
  } catch (const Failure& f) {
    return f.Code();
  }
  return 0;
}

// The seed must be the one the file was made with. It compares 2 x 16 bank names and 2 x 16 x 8 =
// 256 sound names. A failed ASSERT leaves this helper but not the calling test, which goes on with
// its next check.
void ExpectNamesOf(const TestProgram& t, int memo, int seed) {
  const Memo& m = t.state.memoTable.memos[static_cast<std::size_t>(memo)];
  for (int user = 1; user <= 2; ++user)
    for (int bank = 1; bank <= 16; ++bank) {
      ASSERT_EQ(m.bankNames[static_cast<std::size_t>(BankIndex(user, bank))],
                BankNameFor(seed, user, bank));
      for (int sound = 1; sound <= 8; ++sound)
        ASSERT_EQ(m.soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))],
                  SoundNameFor(seed, user, bank, sound));
    }
}

TEST(LoadMemo, FirstMemoWithTheDialogTextsAndTheNames) {
  TestProgram t;
  const Bytes file = MakeMemoryFile(3);
  TestProgram::WriteFile("studio.tm", file);
  TestProgram::WriteText("other.txt", "");
  // A snapshot is kept for each key asked for, so snapshot n shows the screen after n keys were
  // taken. Here 1, RET, the six letters of studio and RET make nine keys.
  t.console.keepSnapshots = true;
  t.console.Type({"1", "RET", "studio", "RET"});
  EXPECT_EQ(RunLoad(t), 0);

  ASSERT_GE(t.console.snapshots.size(), 8u);
  const TextScreen& prompt = t.console.snapshots[0];
  EXPECT_EQ(prompt.Text(1, 1, 17), "*** Load Memo ***");
  EXPECT_EQ(prompt.Text(2), std::string(80, ' '));
  EXPECT_EQ(prompt.Text(3, 1, 16), "Used Memos : 0  ");
  EXPECT_EQ(prompt.Text(5, 1, 36), "Load into Memo No. (1-10, 0=End) :? ");
  // Two keys, 1 and RET, have been taken by now, so the file prompt stands below the listing of
  // the working directory.
  const TextScreen& files = t.console.snapshots[2];
  EXPECT_EQ(files.Text(6, 1, 37), "New sounds load into Memo no.  1  :  ");
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(files.Text(7).substr(0, cwd.size()), cwd);
  EXPECT_EQ(files.Text(8, 1, 18), "studio  .tm       ");
  EXPECT_NE(files.Text(9).find("Bytes frei"), std::string::npos);
  EXPECT_EQ(files.Text(10, 1, 25), "Files  (D=Disk/E=End): ? ");

  // The reading message is still on the screen when the load returns.
  EXPECT_EQ(t.Row(1, 1, 16), "Reading datas...");
  EXPECT_EQ(t.state.memoTable.memoCount, 1);
  EXPECT_EQ(t.state.editor.memo, 1);
  EXPECT_EQ(t.state.memoTable.memos[1].fileName, "studio.tm");
  ExpectNamesOf(t, 1, 3);
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(TestProgram::ReadFile("studio.tm"), file) << "loading reads only";
}

struct RefusedEntry {
  const char* entry;
  int memoCount;
};

// A number is accepted from 0 to one past the filled memos, but not above 10: with 2 filled, 4 is
// refused, and with 10 filled, so is 11. A fraction is refused even inside the range: 0.5 with
// none filled is neither cut to 0, which would end the dialog, nor rounded to 1.
TEST(LoadMemo, NumbersOutsideTheFilledRangeBeepAndAskAgain) {
  const RefusedEntry cases[] = {{"2", 0}, {"11", 0},  {"-1", 2}, {"3.5", 2},
                                {"4", 2}, {"11", 10}, {"0.5", 0}};
  for (const RefusedEntry& c : cases) {
    TestProgram t;
    t.state.memoTable.memoCount = c.memoCount;
    t.console.keepSnapshots = true;
    // The 0 ends the dialog that starts over after the refusal; without it the load would still be
    // waiting for an answer.
    t.console.Type({c.entry, "RET", "0", "RET"});
    EXPECT_EQ(RunLoad(t), 0) << c.entry;
    EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Beep()}) << c.entry;
    // The dialog starts again on a cleared screen.
    const TextScreen& again = t.console.snapshots[std::string(c.entry).size() + 1];
    // The snapshot index counts the typed characters and the RET, so this is the first screen
    // after the refusal. The 36-column prompt and 44 blanks fill the row, which shows that the old
    // answer is gone.
    EXPECT_EQ(again.Text(5), "Load into Memo No. (1-10, 0=End) :? " + std::string(44, ' '));
    EXPECT_EQ(again.Text(6), std::string(80, ' '));
    EXPECT_EQ(t.state.memoTable.memoCount, c.memoCount);
    EXPECT_EQ(t.state.editor.memo, 0);
  }
}

// An empty answer to the number prompt ends the dialog like 0 does. Memo 1 is filled, so choosing
// it brings the overwrite question before the file prompt, while 2 is the next free memo and goes
// there directly. Neither the count nor the editor's memo may change before a file name is given.
TEST(LoadMemo, EndingAtEitherPromptChangesNothing) {
  for (std::vector<std::string> keys : std::vector<std::vector<std::string>>{
           {"0", "RET"}, {"RET"}, {"2", "RET", "e", "RET"}, {"1", "RET", "Y", "RET", "E", "RET"}}) {
    TestProgram t;
    t.state.memoTable.memoCount = 1;
    t.state.memoTable.memos[1].fileName = "kept.tm";
    t.state.memoTable.memos[1].bankNames[1] = "old";
    t.state.editor.memo = 1;
    t.console.Type(keys);
    EXPECT_EQ(RunLoad(t), 0);
    // No key is left over, so the dialog ended at the last answer and not earlier.
    EXPECT_EQ(t.console.PendingKeys(), 0u);
    EXPECT_EQ(t.state.memoTable.memoCount, 1);
    EXPECT_EQ(t.state.editor.memo, 1);
    EXPECT_EQ(t.state.memoTable.memos[1].fileName, "kept.tm");
    EXPECT_EQ(t.state.memoTable.memos[1].bankNames[1], "old");
    EXPECT_TRUE(fs::is_empty(t.Dir())) << "no file was created";
  }
}

// Text that is no number gets a message in row 6 and a new prompt in row 7, without the cleared
// screen and beep of a number out of range. 99999 is too large to be read as a number here and
// ends the load with a failure instead of another question.
TEST(LoadMemo, NonNumberIsCorrectedAndAnOverflowFails) {
  TestProgram t;
  t.console.Type({"abc", "RET", "0", "RET"});
  EXPECT_EQ(RunLoad(t), 0);
  EXPECT_EQ(t.Row(6, 1, 27), "Korrigieren Sie die Eingabe");
  EXPECT_EQ(t.Row(7, 1, 36), "Load into Memo No. (1-10, 0=End) :? ");

  TestProgram u;
  u.console.Type({"99999", "RET"});
  EXPECT_EQ(RunLoad(u), code::kOverflow);
  EXPECT_EQ(u.state.memoTable.memoCount, 0);
}

// The answer must be exactly y or Y; "yes" and a Y with a blank behind it count as no. After a
// yes, b is taken as the file name. After any other answer it is not, and memo 2 keeps old.tm.
TEST(LoadMemo, OverwriteQuestionOnlyAYesGoesOn) {
  for (const char* answer : {"n", "yes", "", "Y ", "y", "Y"}) {
    TestProgram t;
    TestProgram::WriteFile("b.tm", MakeMemoryFile(5));
    t.state.memoTable.memoCount = 3;
    for (int i = 1; i <= 3; ++i) t.state.memoTable.memos[i].fileName = "old.tm";
    t.console.keepSnapshots = true;
    t.console.Type({"2", "RET", answer, "RET", "b", "RET", "0", "RET"});
    EXPECT_EQ(RunLoad(t), 0);
    EXPECT_EQ(t.console.Sounds()[0], SoundEvent::Tone(1000, 1)) << answer;
    EXPECT_EQ(t.console.snapshots[2].Text(6, 1, 36), "Bank even used. Overwrite (y/n) ? ? ");
    bool yes = std::string(answer) == "y" || std::string(answer) == "Y";
    EXPECT_EQ(t.state.memoTable.memos[2].fileName, yes ? "b.tm" : "old.tm") << answer;
    EXPECT_EQ(t.state.editor.memo, yes ? 2 : 0) << answer;
    // Loading over a filled memo leaves the count alone; it rises just when the next free memo is
    // taken.
    EXPECT_EQ(t.state.memoTable.memoCount, 3);
  }
}

// The ending .tm is added unless the name already has it in lower case, so LIVE.TM becomes
// LIVE.TM.tm, and an empty entry becomes .tm. A comma is part of the name and does not end the
// entry.
TEST(LoadMemo, NextMemoRaisesTheCountAndTheExtensionRule) {
  const struct {
    const char* entry;
    const char* fileName;
  } cases[] = {{"live", "live.tm"},         {"live.tm", "live.tm"}, {"LIVE.TM", "LIVE.TM.tm"},
               {"my set,1", "my set,1.tm"}, {"x.t", "x.t.tm"},      {"", ".tm"}};
  for (const auto& c : cases) {
    TestProgram t;
    t.state.memoTable.memoCount = 2;
    // The values are memo, user, bank and sound. Loading moves just the memo, from 1 to 3, and
    // leaves the other three where they were.
    t.state.editor = EditorState({1, 2, 5, 3});
    // None of these files exists yet, so the y answers the question whether to create it.
    t.console.Type({"3", "RET", c.entry, "RET", "y", "RET"});
    EXPECT_EQ(RunLoad(t), 0);
    EXPECT_EQ(t.state.memoTable.memos[3].fileName, c.fileName);
    EXPECT_EQ(t.state.memoTable.memoCount, 3);
    EXPECT_EQ(t.state.editor.memo, 3);
    EXPECT_EQ(t.state.editor.user, 2);
    EXPECT_EQ(t.state.editor.bank, 5);
    EXPECT_EQ(t.state.editor.sound, 3);
    EXPECT_TRUE(fs::exists(c.fileName)) << "a missing memory file is created on y";
    EXPECT_EQ(fs::file_size(c.fileName), 0u);
  }
}

// At the start of the dialog (and again when a refused number starts it over) exactly one
// waiting key is taken and thrown away; the keys after it are the answer.
TEST(LoadMemo, OneWaitingKeyIsThrownAwayAndTheKeysAfterItAreHandled) {
  struct Case {
    const char* label;
    std::vector<std::string> typed;  // before the waiting keys
    std::vector<char> waiting;       // typed ahead: already waiting when asked for
    std::vector<std::string> after;
    int memoCount;
    // This is compared with 37 columns: the 36 of the prompt and the single character of the
    // answer.
    std::string promptRow;
  };
  const Case cases[] = {
      {"one waiting key", {}, {'7'}, {"0", "RET"}, 0, "Load into Memo No. (1-10, 0=End) :? 0"},
      {"the second waiting key is the answer",
       {},
       {'7', '1'},
       {"RET", "studio", "RET"},
       1,
       "Load into Memo No. (1-10, 0=End) :? 1"},
      {"no waiting key: the first key is the answer",
       {},
       {},
       {"1", "RET", "studio", "RET"},
       1,
       "Load into Memo No. (1-10, 0=End) :? 1"},
      {"after a refused number",
       {"5", "RET"},
       {'x', '1'},
       {"RET", "studio", "RET"},
       1,
       "Load into Memo No. (1-10, 0=End) :? 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram t;
    TestProgram::WriteFile("studio.tm", MakeMemoryFile(3));
    t.console.keepSnapshots = true;
    t.console.Type(c.typed);
    // The true marks the key as already waiting when the dialog starts, which makes it a candidate
    // for being dropped. Keys added with Type are not waiting in this sense, so the first of them
    // counts as an answer.
    for (char k : c.waiting) t.console.PushKey(Key::Char(static_cast<std::uint8_t>(k)), true);
    t.console.Type(c.after);
    EXPECT_EQ(RunLoad(t), 0);
    EXPECT_EQ(t.state.memoTable.memoCount, c.memoCount);
    EXPECT_EQ(t.console.PendingKeys(), 0u) << "every key was taken";
    bool prompted = false;
    // The number of keys taken before the answer differs from case to case, so the kept screens
    // are searched instead of one fixed index.
    for (const TextScreen& s : t.console.snapshots) prompted |= s.Text(5, 1, 37) == c.promptRow;
    EXPECT_TRUE(prompted) << "the answer stands in the prompt row";
  }
}

// Asking for the disk adds a second listing below the first and then repeats the file prompt. The
// working directory is empty, so its path, the free space and the prompt take rows 7 to 9, and
// drive A's listing starts in row 10.
TEST(LoadMemo, DiskListsDriveAThenAsksAgain) {
  TestProgram t;
  fs::create_directories(t.MediaRoot() / "stick");
  TestProgram::WriteFile(t.MediaRoot() / "stick" / "ON-DISK.TM", MakeMemoryFile(6));
  TestProgram::WriteFile(t.MediaRoot() / "stick" / "on-disk.tm", MakeMemoryFile(6));
  t.console.Type({"1", "RET", "d", "RET", "A:on-disk", "RET"});
  t.console.keepSnapshots = true;
  EXPECT_EQ(RunLoad(t), 0);
  // The last entry, A:on-disk and RET, is ten keys long, so the tenth snapshot from the end is the
  // screen just before its first key.
  const TextScreen& listing = t.console.snapshots[t.console.snapshots.size() - 10];
  EXPECT_EQ(listing.Text(10, 1, 3), "A:/");
  // Names that differ just in case are both listed, the upper-case one first.
  EXPECT_EQ(listing.Text(11, 1, 36), "ON-DISK .TM       on-disk .tm       ");
  EXPECT_EQ(listing.Text(13, 1, 25), "Files  (D=Disk/E=End): ? ");
  // The memo keeps the name with its drive letter as typed, not the path it resolves to.
  EXPECT_EQ(t.state.memoTable.memos[1].fileName, "A:on-disk.tm");
  ExpectNamesOf(t, 1, 6);
}

// The listing of drive A comes before any change to the table, so its failure leaves the count and
// the editor's memo at 0.
TEST(LoadMemo, DiskWithoutMediumFailsWithNothingChanged) {
  TestProgram t;
  t.console.Type({"1", "RET", "D", "RET"});
  EXPECT_EQ(RunLoad(t), code::kDiskNotReady);
  EXPECT_EQ(t.state.memoTable.memoCount, 0);
  EXPECT_EQ(t.state.editor.memo, 0);
}

// The count is raised and the name stored before the file is opened, and a failure does not take
// them back. These entries fail without the question whether to create a file, so no y is typed.
TEST(LoadMemo, UnopenableNamesFailAfterTheNameWasStored) {
  const struct {
    const char* entry;
    int failure;
  } cases[] = {{"folder", code::kPathFileAccess},
               {"missing/x", code::kPathNotFound},
               // One medium is mounted: it is drive A, and nothing stands behind B.
               {"B:X", code::kDeviceUnavailable}};
  for (const auto& c : cases) {
    TestProgram t;
    // The directory carries the ending because the entry "folder" becomes folder.tm, which exists
    // but cannot be read as a file.
    fs::create_directory("folder.tm");
    fs::create_directories(t.MediaRoot() / "stick");
    t.console.Type({"1", "RET", c.entry, "RET"});
    EXPECT_EQ(RunLoad(t), c.failure) << c.entry;
    EXPECT_EQ(t.state.memoTable.memoCount, 1);
    EXPECT_EQ(t.state.memoTable.memos[1].fileName, std::string(c.entry) + ".tm");
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_TRUE(fs::is_empty(t.MediaRoot() / "stick")) << c.entry;
  }
}

// Every byte below 32 becomes a blank in a sound name, 31 included; 32 (the blank itself), 127
// and the bytes from 128 on stay, and a bank name keeps every byte. The odd names stand in two
// quarters: user 2, bank 9 (the third quarter's first bank) and user 1, bank 8, sound 8 (the
// last record of the first quarter).
TEST(ReadMemoNames, BytesBelow32BecomeBlanksInSoundNamesOnlyAndOtherBytesStay) {
  TestProgram t;
  Bytes file = MakeMemoryFile(2);
  // The length of 16 is needed because the second byte is zero and would otherwise end the string.
  const std::string odd("A\x00\x07\x0d\x1f\x20\x7f\x80\xff\x1e\x01!~\x9a\xe1Z", 16);
  // After the A, the four low bytes 00, 07, 0d and 1f become blanks and join the real blank to
  // make five; 1e and 01 further on give two more.
  const std::string oddAsSoundName("A     \x7f\x80\xff  !~\x9a\xe1Z", 16);
  // Known positions count from 1, hence the 1 taken off when the name is copied into the
  // zero-based buffer.
  for (long long position :
       {testing::KnownBankNamePosition(2, 9), testing::KnownRecordPosition(2, 9, 4),
        testing::KnownBankNamePosition(1, 8), testing::KnownRecordPosition(1, 8, 8)})
    std::copy(odd.begin(), odd.end(), file.begin() + (position - 1));
  TestProgram::WriteFile("odd.tm", file);
  // The reading goes by the editor's memo number and that memo's file name; the memo count is
  // still 0 and does not matter here.
  t.state.editor.memo = 4;
  t.state.memoTable.memos[4].fileName = "odd.tm";
  ReadMemoNames(t.program);
  const Memo& m = t.state.memoTable.memos[4];
  EXPECT_EQ(m.bankNames[BankIndex(2, 9)], odd);
  EXPECT_EQ(m.bankNames[BankIndex(1, 8)], odd);
  EXPECT_EQ(m.soundNames[SoundIndex(2, 9, 4)], oddAsSoundName);
  EXPECT_EQ(m.soundNames[SoundIndex(1, 8, 8)], oddAsSoundName);
  // Names near the changed ones must come out as generated, so a read at a shifted position would
  // show up.
  EXPECT_EQ(m.soundNames[SoundIndex(2, 9, 3)], SoundNameFor(2, 2, 9, 3));
  EXPECT_EQ(m.soundNames[SoundIndex(1, 9, 1)], SoundNameFor(2, 1, 9, 1));
  EXPECT_EQ(m.bankNames[BankIndex(1, 16)], BankNameFor(2, 1, 16));
  EXPECT_EQ(TestProgram::ReadFile("odd.tm"), file);
}

// User 1 needs the first 131072 bytes and user 2 the next 131072. An empty file thus has neither,
// 131072 bytes give just user 1, and 300000 give both, with the extra bytes ignored. Missing bytes
// read as zero: a bank name keeps them as 16 zero bytes, while in a sound name they turn into 16
// blanks.
TEST(ReadMemoNames, ShortEmptyAndLongFilesReadZeroPastTheEndAndStayUnchanged) {
  const Bytes full = MakeMemoryFile(8);
  for (std::size_t size : {std::size_t{0}, std::size_t{131072}, std::size_t{300000}}) {
    TestProgram t;
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) file[i] = i < full.size() ? full[i] : 0xEE;
    TestProgram::WriteFile("m.tm", file);
    t.state.editor.memo = 1;
    t.state.memoTable.memos[1].fileName = "m.tm";
    ReadMemoNames(t.program);
    const Memo& m = t.state.memoTable.memos[1];
    for (int user = 1; user <= 2; ++user) {
      bool present = size >= static_cast<std::size_t>(user) * 131072;
      EXPECT_EQ(m.bankNames[BankIndex(user, 12)],
                present ? BankNameFor(8, user, 12) : std::string(16, '\0'))
          << size;
      EXPECT_EQ(m.soundNames[SoundIndex(user, 16, 8)],
                present ? SoundNameFor(8, user, 16, 8) : std::string(16, ' '))
          << size;
    }
    EXPECT_EQ(TestProgram::ReadFile("m.tm"), file) << size;
  }
}

TEST(ReadMemoNames, FourReadsOfOneOpenFileAndNoWrite) {
  for (std::size_t size : {std::size_t{262144}, std::size_t{0}}) {
    TestProgram t;
    // The size merely chooses between a generated file and an empty one, and labels the messages.
    TestProgram::WriteFile("m.tm", size ? MakeMemoryFile(1) : Bytes{});
    testing::FaultyFileSystem& counting = t.faults;
    Program& program = t.program;
    t.state.editor.memo = 1;
    t.state.memoTable.memos[1].fileName = "m.tm";
    ReadMemoNames(program);
    EXPECT_EQ(counting.Calls(testing::FsCall::kOpen), 1) << size;
    // The empty file takes four reads as well, so reaching the end early does not shorten the
    // work.
    EXPECT_EQ(counting.Calls(testing::FsCall::kRead), 4) << size;
    EXPECT_EQ(counting.Calls(testing::FsCall::kWrite), 0) << size;
    EXPECT_EQ(counting.Calls(testing::FsCall::kSync), 0) << size;
    EXPECT_EQ(counting.OpenDescriptors(), 0) << size;
  }
}

// Valid memo numbers run from 1 to 10. The editor holds 0 until a memo is loaded, so 0 must be
// refused like the numbers beyond either end.
TEST(ReadMemoNames, RefusesAMemoOutsideTheTable) {
  for (int memo : {0, 11, -1}) {
    TestProgram t;
    t.state.editor.memo = memo;
    try {
      ReadMemoNames(t.program);
      ADD_FAILURE() << memo;
    } catch (const Failure& f) {
      EXPECT_EQ(f.Code(), code::kBadIndex);
    }
  }
}

// Every regular file below the working directory.
int RegularFilesBelow(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// A path far beyond 255 bytes is read whole and opens the file it names, not a cut name.
TEST(LoadMemo, APathLongerThan255BytesIsTakenWhole) {
  TestProgram t;
  std::string path;
  // Six parts of 60 letters and a slash make 366 bytes, and "deep" brings the path to 370, while
  // each part alone stays short enough for a file name.
  for (char c = 'a'; c <= 'f'; ++c) path += std::string(60, c) + "/";
  fs::create_directories(path);
  path += "deep";
  TestProgram::WriteFile(path + ".tm", MakeMemoryFile(5));
  ASSERT_GT(path.size(), 255u);
  t.console.Type({"1", "RET", path, "RET"});
  EXPECT_EQ(RunLoad(t), 0);
  EXPECT_EQ(t.state.memoTable.memos[1].fileName, path + ".tm");
  ExpectNamesOf(t, 1, 5);
  EXPECT_EQ(RegularFilesBelow("."), 1) << "no file under a cut name";
}

// The prompt takes the system's whole path length and drops the keys after it; a name the
// system refuses as too long (the whole path, or one part of it) is "Ungültiger Dateiname" (64),
// and nothing is created.
TEST(LoadMemo, ANameTheSystemRefusesAsTooLongGives64AndCreatesNothing) {
  // Parts of one letter and a slash fill the entry, so that no single part is too long and just
  // the whole length can be refused.
  std::string manyParts;
  while (manyParts.size() + 2 <= kLongestEntry) manyParts += "d/";
  // Brings the text to exactly the prompt's limit, with an x added if the limit is odd; the
  // "overflow" typed behind it is then dropped.
  manyParts.resize(kLongestEntry, 'x');
  const struct {
    const char* label;
    std::string typed;
    std::string stored;  // the memo's file name as the prompt gave it
  } cases[] = {
      {"one part of 300 bytes", std::string(300, 'n'), std::string(300, 'n') + ".tm"},
      {"a whole path beyond the limit, typed past the prompt's end", manyParts + "overflow",
       manyParts + ".tm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram t;
    t.console.Type({"1", "RET", c.typed, "RET"});
    EXPECT_EQ(RunLoad(t), code::kBadFileName);
    EXPECT_EQ(t.state.memoTable.memos[1].fileName, c.stored);
    EXPECT_EQ(RegularFilesBelow("."), 0);
    EXPECT_TRUE(fs::is_empty(".")) << "no directory either";
  }
}

// A name that names no file is created only after a y: any other answer goes back to the
// file-name prompt, which E then ends with nothing made.
TEST(LoadMemo, AMissingFileIsCreatedOnlyWhenTheUserSaysSo) {
  const struct {
    const char* answer;
    bool create;
  } cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    TestProgram t;
    t.console.keepSnapshots = true;
    t.console.Type({"1", "RET", "stuido", "RET", c.answer, "RET"});
    // E is typed just for the refusals, where the file prompt comes back and needs an answer;
    // after a yes the load ends by itself.
    if (!c.create) t.console.Type({"E", "RET"});
    EXPECT_EQ(RunLoad(t), 0);
    bool asked = false, askedAgain = false;
    // The search stops at row 24 because the row below the question is read too. A later screen
    // may hold both lines, so one hit in any snapshot is enough.
    for (const TextScreen& s : t.console.snapshots)
      for (int row = 1; row <= 24; ++row) {
        if (s.Text(row, 1, 46) != "stuido.tm does not exist. Create it (y/n) ? ? ") continue;
        asked = true;
        askedAgain = askedAgain || s.Text(row + 1, 1, 25) == "Files  (D=Disk/E=End): ? ";
      }
    EXPECT_TRUE(asked);
    EXPECT_EQ(askedAgain, !c.create) << "no: back at the file-name prompt";
    EXPECT_EQ(fs::exists("stuido.tm"), c.create);
    EXPECT_EQ(t.state.memoTable.memoCount, c.create ? 1 : 0);
    EXPECT_EQ(t.state.memoTable.memos[1].fileName, c.create ? "stuido.tm" : "");
    if (c.create) {
      EXPECT_EQ(fs::file_size("stuido.tm"), 0u);
      // An empty file reads as zero bytes, which become blanks in a sound name.
      EXPECT_EQ(t.state.memoTable.memos[1].soundNames[1], std::string(16, ' '));
    }
  }
}

// A file the user may only read loads: it is opened for reading only and stays as it was.
TEST(LoadMemo, AWriteProtectedFileIsReadOnly) {
  TestProgram t;
  const Bytes bytes = MakeMemoryFile(4);
  TestProgram::WriteFile("locked.tm", bytes);
  fs::permissions("locked.tm", fs::perms(0444));
  // Wraps the program's file system to record its calls. The Program built on it shares the
  // console and state of t, so the typed keys and the loaded names are still reached through t.
  FaultyFileSystem faulty(t.files);
  Program program{t.console, faulty, t.drives, t.clock, t.printer, t.state};
  t.console.Type({"1", "RET", "locked", "RET"});
  try {
    // The lambda ignores the Program that Call hands it and loads with the recording one.
    t.Call([&](Program&) { LoadMemo(program); });
  } catch (const Failure& f) {
    ADD_FAILURE() << "failure " << f.Code();
  }
  ExpectNamesOf(t, 1, 4);
  for (const auto& call : faulty.Trace())
    if (call.kind == FsCall::kOpen && call.path == "locked.tm") {
      // O_ACCMODE masks off other flags and leaves the access mode. Permission bits do not hold
      // back a privileged user, so a successful load alone would not prove that no write access
      // was asked for.
      EXPECT_EQ(call.flags & O_ACCMODE, O_RDONLY);
    }
  EXPECT_EQ(TestProgram::ReadFile("locked.tm"), bytes);
}

}  // namespace
}  // namespace velmorant
