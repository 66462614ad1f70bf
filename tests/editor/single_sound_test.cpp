/*
 * Checks saving one sound's record to a file of its own and loading such a file over the record at
 * the cursor. Most tests call SaveSound or LoadSound through a fixture that turns a thrown Failure
 * into its code, then compare whole files with images built in memory. The last three go through
 * EditScreen or MainMenu with queued keys, to show where the user ends up. A load has two results
 * that must agree, the record in the memory file and the name in the table, while a save leaves
 * the memory file alone.
 */
#include "editor/single_sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/run.h"
#include "editor/edit_screen.h"
#include "editor/transfer_fixture.h"
#include "platform/failure.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FaultyFileSystem;
using testing::FsCall;
using testing::MakeMemoryFile;
using testing::SoundNameFor;
using testing::TestProgram;
using transfer_testing::FileOf;
using transfer_testing::FirstDifference;
using transfer_testing::NameAt;
using transfer_testing::PutRecord;
using transfer_testing::RecordIn;
using transfer_testing::TransferMemos;

// A program with memo 1 loaded from "m.tm" and the cursor on user 2, bank 11, sound 6.
struct SoundFixture {
  TestProgram t;
  // The seed 7 returns in SoundNameFor(7, ...), which gives the name that a record of this image
  // carries.
  Bytes memory = MakeMemoryFile(7);
  SoundFixture() {
    TestProgram::WriteFile("m.tm", memory);
    t.state.memoTable.memoCount = 1;
    t.state.memoTable.memos[1].fileName = "m.tm";
    // The same placeholder for all 2 x 16 x 8 = 256 sounds, unlike the names in the file, so an
    // entry that a load replaced stands out.
    for (int i = 1; i <= 256; ++i) t.state.memoTable.memos[1].soundNames[i] = "name";
    t.state.editor = EditorState({1, 2, 11, 6});
  }
  // Gives 0 for success and the failure's code otherwise; exceptions of other types pass through.
  // A test that needs its own file layer hands in its Program, which then replaces the one that
  // t.Call supplies.
  int Call(void (*function)(Program&), Program* program = nullptr) {
    try {
      t.Call([&](Program& p) { function(program ? *program : p); });
    } catch (const Failure& f) {
      return f.Code();
    }
    return 0;
  }
  Bytes RecordIn(const Bytes& file, int user, int bank, int sound) const {
    // Known positions count from 1, so position 1 is byte 0 of the image.
    auto start = file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1);
    return Bytes(start, start + kRecordLength);
  }
  // The memory file with one record replaced.
  Bytes With(int user, int bank, int sound, const Bytes& record) const {
    // Works on a copy, so that memory stays the untouched image for later comparisons. The record
    // must have exactly kRecordLength bytes, or its neighbour would change too.
    Bytes file = memory;
    std::copy(record.begin(), record.end(),
              file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1));
    return file;
  }
  const std::string& Name(int user, int bank, int sound) const {
    return t.state.memoTable.memos[1].soundNames[SoundIndex(user, bank, sound)];
  }
};

TEST(SingleSound, SaveThenLoadElsewhereCopiesTheRecordExactly) {
  SoundFixture f;
  // Marks the copy buffer, so that the last two checks can show that neither function uses it.
  f.t.state.copyBuffer.origin.sound = 4;
  f.t.state.copyBuffer.name = "in the buffer";
  TestProgram::WriteText("other.snd", "");
  f.t.console.keepSnapshots = true;
  f.t.console.Type({"keep", "RET"});
  ASSERT_EQ(f.Call(SaveSound), 0);
  const TextScreen& prompt = f.t.console.snapshots[0];
  EXPECT_EQ(prompt.Text(1, 1, 25), "*** Save single sound ***");
  // The listing pads the name to eight characters before the extension, in a cell 18 columns wide.
  EXPECT_EQ(prompt.Text(4, 1, 18), "other   .snd      ");
  EXPECT_EQ(prompt.Text(6, 1, 22), "File (D=Disk/E=End):? ");
  // A name typed without an extension gets ".SND" in capitals.
  EXPECT_EQ(TestProgram::ReadFile("keep.SND"), f.RecordIn(f.memory, 2, 11, 6));
  EXPECT_EQ(TestProgram::ReadFile("m.tm"), f.memory) << "saving changes no memory file";
  EXPECT_EQ(f.t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000, 1)});

  f.t.state.editor = EditorState({1, 1, 3, 1});
  // Makes index 0 the first load prompt. That prompt belongs to the attempt that fails, as the
  // snapshots are not cleared again before the second one.
  f.t.console.snapshots.clear();
  f.t.console.ClearSounds();
  f.t.console.Screen().Locate(23, 1);
  f.t.console.Screen().Write("old message");
  f.t.console.Type({"KEEP.SND", "BS", "BS", "BS", "BS", "RET"});  // "KEEP" gets ".SND": keep is
  ASSERT_EQ(f.Call(LoadSound), code::kFileNotFound);              // another file here
  // A name that already has an extension is taken as typed.
  f.t.console.Type({"keep.SND", "RET"});
  ASSERT_EQ(f.Call(LoadSound), 0);
  EXPECT_EQ(f.t.console.snapshots[0].Text(1, 1, 25), "*** load single sound ***");
  const Bytes after = TestProgram::ReadFile("m.tm");
  EXPECT_EQ(after, f.With(1, 3, 1, f.RecordIn(f.memory, 2, 11, 6)));
  EXPECT_EQ(f.Name(1, 3, 1), SoundNameFor(7, 2, 11, 6));
  EXPECT_EQ(f.Name(1, 3, 2), "name");
  EXPECT_EQ(f.t.Row(23), std::string(80, ' ')) << "the message line is cleared";
  // The failed first attempt adds no sound; this tone belongs to the second.
  EXPECT_EQ(f.t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000, 1)});
  EXPECT_EQ(f.t.state.copyBuffer.origin.sound, 4);
  EXPECT_EQ(f.t.state.copyBuffer.name, "in the buffer");
}

TEST(SingleSound, SavingOverALongerFileKeepsItsTail) {
  SoundFixture f;
  // The save overwrites from the start and does not truncate: 713 bytes are new and the remaining
  // 1000 - 713 = 287 keep the value 0x42.
  Bytes old(1000, 0x42);
  TestProgram::WriteFile("long.SND", old);
  f.t.console.Type({"long", "RET"});
  ASSERT_EQ(f.Call(SaveSound), 0);
  Bytes now = TestProgram::ReadFile("long.SND");
  ASSERT_EQ(now.size(), 1000u);
  EXPECT_EQ(Bytes(now.begin(), now.begin() + kRecordLength), f.RecordIn(f.memory, 2, 11, 6));
  EXPECT_EQ(Bytes(now.begin() + kRecordLength, now.end()), Bytes(1000 - kRecordLength, 0x42));
}

TEST(SingleSound, LoadingShortAndLongFilesPadsWithZerosAndTouchesOneRecord) {
  // An empty file, one shorter than a record and one longer than a record.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{5000}}) {
    SCOPED_TRACE(size);
    SoundFixture f;
    Bytes sound(size);
    for (std::size_t i = 0; i < size; ++i) sound[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // The size test keeps the empty file from being indexed. Without this line byte 3 would be 3 *
    // 7 + 1 = 22.
    if (size >= 16) sound[3] = 7;  // a control byte stays in the name
    TestProgram::WriteFile("s.snd", sound);
    f.t.console.Type({"s.snd", "RET"});
    ASSERT_EQ(f.Call(LoadSound), 0);
    // Builds the expected record: 100 bytes are followed by 613 zeros, 5000 bytes are cut to the
    // first 713, and an empty file gives zeros throughout.
    Bytes record(kRecordLength, 0);
    std::copy_n(sound.begin(), std::min<std::size_t>(size, kRecordLength), record.begin());
    EXPECT_EQ(TestProgram::ReadFile("m.tm"), f.With(2, 11, 6, record));
    // The name is the record's first 16 bytes as they are. For the empty file that means 16 zero
    // bytes, not blanks.
    EXPECT_EQ(f.Name(2, 11, 6), std::string(record.begin(), record.begin() + 16));
    EXPECT_EQ(TestProgram::ReadFile("s.snd"), sound);
  }
}

TEST(SingleSound, EndAndDiskAtThePrompt) {
  SoundFixture f;
  fs::create_directories(f.t.MediaRoot() / "usb");
  TestProgram::WriteText(f.t.MediaRoot() / "usb" / "LEAD.SND", "x");
  // D lists the disk and asks again, and e then ends the prompt, so both letters work in either
  // case.
  f.t.console.Type({"D", "RET", "e", "RET"});
  ASSERT_EQ(f.Call(SaveSound), 0);
  EXPECT_EQ(f.t.Row(6, 1, 3), "A:/");
  EXPECT_EQ(f.t.Row(7, 1, 18), "LEAD    .SND      ");
  EXPECT_EQ(f.t.Row(9, 1, 22), "File (D=Disk/E=End):? ");
  f.t.console.Type({"E", "RET"});
  ASSERT_EQ(f.Call(LoadSound), 0);
  EXPECT_EQ(TestProgram::ReadFile("m.tm"), f.memory);
  // Ending at the prompt counts as success, with code 0, but sounds no tone because nothing was
  // saved or loaded.
  EXPECT_TRUE(f.t.console.Sounds().empty());

  f.t.console.Type({"a:LEAD", "RET"});
  ASSERT_EQ(f.Call(LoadSound), 0);
  // The file holds a single byte, so the other 15 characters of the name come from the zero
  // padding.
  EXPECT_EQ(f.Name(2, 11, 6), std::string("x") + std::string(15, '\0'));

  // This fixture makes no folder under its media root, so D finds no disk to list.
  SoundFixture g;
  g.t.console.Type({"d", "RET"});
  EXPECT_EQ(g.Call(LoadSound), code::kDiskNotReady);
}

TEST(SingleSound, NoSingleSoundAtTheCursorOrNoMemoWritesNothing) {
  // The code tells which check stopped the call: a cursor on no single sound, a memo without a
  // file name, or a memo number outside the table.
  const struct {
    const char* name;
    Position cursor;
    int failure;
  } cases[] = {{"whole bank", {1, 1, 2, kWholeBank}, code::kIllegalCall},
               {"user 3", {1, 3, 1, 1}, code::kIllegalCall},
               {"no memo", {0, 1, 1, 1}, code::kBadFileName},
               {"memo beyond the table", {12, 1, 1, 1}, code::kBadIndex}};
  for (const auto& c : cases) {
    for (auto function : {SaveSound, LoadSound}) {
      SCOPED_TRACE(c.name);
      SoundFixture f;
      // Serves as the source for Load and as an existing target for Save, so a write in either
      // direction would show in one of the two files.
      TestProgram::WriteFile("in.SND", Bytes(713, 1));
      f.t.state.editor.MoveTo(c.cursor);
      f.t.console.Type({"in", "RET"});
      EXPECT_EQ(f.Call(function), c.failure);
      EXPECT_EQ(TestProgram::ReadFile("m.tm"), f.memory);
      EXPECT_EQ(TestProgram::ReadFile("in.SND"), Bytes(713, 1));
      EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2)
          << "no file but m.tm and in.SND";
    }
  }
}

TEST(SingleSound, FilesThatCannotBeUsed) {
  SoundFixture f;
  // Typing "folder" gets the extension added and so names this directory, which can be neither
  // read nor written as a file.
  fs::create_directory("folder.SND");
  f.t.console.Type({"folder", "RET"});
  EXPECT_EQ(f.Call(LoadSound), code::kPathFileAccess);
  f.t.console.Type({"folder", "RET"});
  EXPECT_EQ(f.Call(SaveSound), code::kPathFileAccess);
  f.t.console.Type({"nodir/x", "RET"});
  EXPECT_EQ(f.Call(SaveSound), code::kPathNotFound);
  f.t.console.Type({"absent", "RET"});
  EXPECT_EQ(f.Call(LoadSound), code::kFileNotFound);
  // Opening for a load must not create the file it fails to find.
  EXPECT_FALSE(fs::exists("absent.SND"));
  EXPECT_FALSE(fs::exists("nodir"));
  EXPECT_EQ(TestProgram::ReadFile("m.tm"), f.memory);
}

TEST(SingleSound, EveryWriteIsFlushedBeforeTheTone) {
  for (auto function : {SaveSound, LoadSound}) {
    SoundFixture f;
    TestProgram::WriteFile("x.SND", Bytes(713, 3));
    FaultyFileSystem& faulty = f.t.faults;
    Program& program = f.t.program;
    f.t.console.Type({"x", "RET"});
    ASSERT_EQ(f.Call(function, &program), 0);
    // The calls on the journal have tests of their own.
    const std::string journal = f.t.JournalFile().string();
    // Writes are recorded by descriptor, not by path, so the journal's descriptors are collected
    // as its opens go by. An open comes before its writes in the trace, so one pass is enough.
    std::set<int> journalFds;
    int writes = 0;
    for (std::size_t i = 0; i < faulty.Trace().size(); ++i) {
      const auto& w = faulty.Trace()[i];
      if (w.kind == FsCall::kOpen && w.path == journal) journalFds.insert(w.fd);
      if (w.kind != FsCall::kWrite || journalFds.count(w.fd)) continue;
      ++writes;
      bool synced = false;
      // Looks for a later flush on the same descriptor; a flush of another file does not count.
      for (std::size_t j = i + 1; j < faulty.Trace().size() && !synced; ++j)
        synced = faulty.Trace()[j].kind == FsCall::kSync && faulty.Trace()[j].fd == w.fd;
      EXPECT_TRUE(synced);
    }
    // Also makes sure that the loop above had a write to check.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(faulty.OpenDescriptors(), 0);

    // A failed flush is no success: no tone. (Load Sound first flushes the journal's folder,
    // as it makes the journal file, and the journal's entry.)
    SoundFixture g;
    TestProgram::WriteFile("x.SND", Bytes(713, 3));
    FaultyFileSystem& failing = g.t.faults;
    Program& failingProgram = g.t.program;
    // Save writes no journal entry, so its first flush is the sound file's. For Load the memory
    // file's flush comes third, after the two for the journal.
    failing.FailNth(FsCall::kSync, function == LoadSound ? 3 : 1, EIO);
    g.t.console.Type({"x", "RET"});
    EXPECT_EQ(g.Call(function, &failingProgram), code::kDeviceIo);
    EXPECT_TRUE(g.t.console.Sounds().empty());
    // The table takes the new name only after the flush has succeeded, so a failed load leaves the
    // old one.
    EXPECT_EQ(g.Name(2, 11, 6), "name");
  }
}

// A save that fails on a full disk removes the file it created, so no empty file stays under
// the new name; an existing file keeps its name (and the bytes that were not written).
TEST(SingleSound, AFailedSaveRemovesTheFileItCreatedOnly) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an existing file" : "to a new name");
    SoundFixture f;
    if (existed) TestProgram::WriteFile("full.SND", Bytes(100, 9));
    // A fault layer of its own around the fixture's files, with a Program built on it; the other
    // parts are shared with the fixture.
    FaultyFileSystem faulty(f.t.files);
    Program program{f.t.console, faulty, f.t.drives, f.t.clock, f.t.printer, f.t.state};
    // The first write stores half of the record, 713 / 2 = 356 bytes, and the next one fails with
    // the full disk.
    faulty.ShortWriteNth(1, ENOSPC);
    f.t.console.Type({"full", "RET"});
    EXPECT_EQ(f.Call(SaveSound, &program), code::kDiskFull);
    EXPECT_EQ(fs::exists("full.SND"), existed);
    if (existed) {
      // The file had 100 bytes and has grown to 356, as the failed save does not undo its partial
      // write.
      EXPECT_EQ(fs::file_size("full.SND"), 356u) << "the half that was written stays";
    }
    EXPECT_EQ(faulty.OpenDescriptors(), 0);
    EXPECT_TRUE(f.t.console.Sounds().empty());
  }
}

// Save Sound only reads the memory file: a missing one gives a record of zeros and is not
// created.
TEST(SingleSound, SavingFromAMissingMemoryFileCreatesNoMemoryFile) {
  SoundFixture f;
  // The name table still refers to m.tm, so the save does try to read it.
  fs::remove("m.tm");
  f.t.console.Type({"zero", "RET"});
  EXPECT_EQ(f.Call(SaveSound), 0);
  EXPECT_FALSE(fs::exists("m.tm"));
  EXPECT_EQ(TestProgram::ReadFile("zero.SND"), Bytes(713, 0));
}

// Load Sound and Save Sound from the function line of the edit screen.
TEST_F(TransferMemos, SingleSoundSavedAndLoadedFromTheFunctionLine) {
  At({1, 1, 1, 1});
  // RET opens the function line, where 8 saves and 7 loads. The cursor is still on sound 1 after
  // the save, so one DN reaches sound 2.
  t.console.Type({"RET", "8", "keep", "RET",        // save sound 1
                  "DN", "RET", "7", "keep", "RET",  // load it over sound 2
                  "ESC"});
  EditScreen(p);
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  const Bytes sound1 = RecordIn(a, 1, 1, 1);
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "keep.SND"), sound1);
  Bytes expected = a;
  PutRecord(expected, 1, 1, 2, sound1);
  EXPECT_EQ(FirstDifference(FileOf(t, 1), expected), -1);
  // The table entry must follow the file: a record begins with its name, and the load copies both.
  EXPECT_EQ(NameAt(t.state, 1, 1, 1, 2), std::string(sound1.begin(), sound1.begin() + kNameLength));
}

TEST_F(TransferMemos, EndAtTheSingleSoundPromptGoesBackToTheEditScreen) {
  At({1, 1, 1, 1});
  t.console.keepSnapshots = true;
  t.console.Type({"RET", "7", "E", "RET", "RET", "8", "e", "RET", "ESC"});
  EditScreen(p);
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  ASSERT_GE(t.console.snapshots.size(), 2u);
  // The screens that read the second RET and the final ESC are the edit screen again.
  const auto& shots = t.console.snapshots;
  // There is one snapshot for each key read. Counting from 0, the keys RET, 7, E, RET and RET make
  // index 4 the screen that waits for the second function line's RET.
  EXPECT_EQ(shots[4].Text(1, 45, 60), "      Edit      ");
  EXPECT_EQ(shots.back().Text(1, 45, 60), "      Edit      ");
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
  EXPECT_TRUE(t.console.Sounds().empty());
}

TEST_F(TransferMemos, AMissingSingleSoundEndsOnTheErrorScreenAndTheMainMenu) {
  At({1, 1, 1, 1});
  t.console.keepSnapshots = true;
  // The x answers the error screen, and ESC is then read by the main menu.
  t.console.Type({"2", "RET", "RET", "7", "missing", "RET", "x", "ESC"});
  t.Call([](Program& q) { MainMenu(q); });
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  const auto& shots = t.console.snapshots;
  ASSERT_GE(shots.size(), 2u);
  const TextScreen& error = shots[shots.size() - 2];  // waiting for the key after the failure
  EXPECT_EQ(error.Text(1, 45, 60), "     Fehler     ");
  // The row of the code is not fixed here, so rows 2 to 21 are searched. The blank after 53 keeps
  // a longer number such as 530 from matching.
  bool codeShown = false;
  for (int row = 2; row <= 21; ++row)
    codeShown = codeShown || error.Text(row).find("Fehler-Nr.: 53 ") != std::string::npos;
  EXPECT_TRUE(codeShown);
  EXPECT_NE(shots.back().Text(5).find("1 - Memo load"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(t.Dir() / "missing.SND"));
  EXPECT_EQ(FirstDifference(FileOf(t, 1), a), -1);
}

}  // namespace
}  // namespace velmorant
