/*
 * Tests the dialogs that save and load a setup, a text file of one value per line: the memo count,
 * that many memory file names, then nine bookmarks of four numbers each. Most tests prepare the
 * state and files, type the answers, run a dialog through RunDialog and compare the failure code,
 * the state and the directory. Saving has to replace an old file completely or leave it untouched.
 * Loading stores values as it goes, so a bad line leaves what was read before it in place.
 */
#include "store/setup_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/failure.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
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

// Runs one dialog and turns its outcome into a number: 0 when it returns, otherwise the code of
// the Failure it threw. Keys must be typed before the call, since the dialog reads its answers
// from the console. With a program given, the dialog runs on that one instead of the one Call
// hands over.
int RunDialog(TestProgram& t, void (*dialog)(Program&), Program* program = nullptr) {
  try {
    t.Call([&](Program& p) { dialog(program ? *program : p); });
  } catch (const Failure& f) {
    return f.Code();
  }
  return 0;
}

// Ends each line with CR LF, the last one included, as a saved setup does.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// Numbers are saved with a space on both sides, so an unset bookmark field appears as " 0 ".
std::vector<std::string> Zeros(int n) {
  return std::vector<std::string>(n, " 0 ");
}

// The first list is taken by value, so the caller's list stays as it is.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before any comparison.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SetupFileName, CutToEightThenTheExtension) {
  const struct {
    const char* entry;
    const char* name;
  } cases[] = {{"MYSETUP", "MYSETUP.SET"},
               {"my.set", "my.set"},
               {"LONGERNAME", "LONGERNA.SET"},
               {"SETUP1.SET", "SETUP1.S.SET"},
               {"", ".SET"},
               {"a.SeT", "a.SeT"},
               {"set", "set.SET"},
               {"A:STUDIO", "A:STUDIO.SET"}};
  for (const auto& c : cases) EXPECT_EQ(SetupFileName(c.entry), c.name) << c.entry;
}

// Without memos the file is the count line and the bookmarks: 1 + 9 * 4 = 37 lines. The empty
// old.set is there so that the prompt has a file to list.
TEST(SaveSetup, NoMemoGivesThirtySevenZeroLines) {
  TestProgram t;
  TestProgram::WriteText("old.set", "");
  t.console.keepSnapshots = true;
  t.console.Type({"empty", "RET"});
  EXPECT_EQ(RunDialog(t, SaveSetup), 0);
  EXPECT_EQ(TestProgram::ReadText("empty.SET"), Lines(Zeros(37)));
  const TextScreen& prompt = t.console.snapshots[0];
  EXPECT_EQ(prompt.Text(1, 1, 18), "*** Save Setup ***");
  EXPECT_EQ(prompt.Text(2), std::string(80, ' '));
  EXPECT_EQ(prompt.Text(4, 1, 18), "old     .set      ");
  EXPECT_NE(prompt.Text(5).find("Bytes frei"), std::string::npos);
  EXPECT_EQ(prompt.Text(6, 1, 15), "File (E=End):? ");
  // The single tone marks a finished save; the tests of failed and ended dialogs expect no sound
  // at all.
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000, 1)});
}

// Names go out unquoted, even with a space or a comma, because each has a line to itself. Memo 3
// lies above the count and is left out. Slots 1 and 9 are set, so the seven slots between them
// give 7 * 4 = 28 zero lines.
TEST(SaveSetup, MemoNamesAsStoredAndTheBookmarks) {
  TestProgram t;
  t.state.memoTable.memoCount = 2;
  t.state.memoTable.memos[1].fileName = "my set,1.tm";
  t.state.memoTable.memos[2].fileName = "A:\\BANKS\\LIVE.tm";
  t.state.memoTable.memos[3].fileName = "not saved.tm";
  t.state.bookmarks.slots[1] = Bookmark{2, 1, 5, 3};
  t.state.bookmarks.slots[9] = Bookmark{1, 2, 16, kWholeBank};
  const ProgramState before = t.state;
  t.console.Type({"Studio", "RET"});
  EXPECT_EQ(RunDialog(t, SaveSetup), 0);
  EXPECT_EQ(
      TestProgram::ReadText("Studio.SET"),
      Lines(Join(
          Join({" 2 ", "my set,1.tm", "A:\\BANKS\\LIVE.tm", " 2 ", " 1 ", " 5 ", " 3 "}, Zeros(28)),
          {" 1 ", " 2 ", " 16 ", " 99 "})));
  // Saving must not change the program's state, not even the memo above the count.
  EXPECT_EQ(t.state.memoTable.memos[3].fileName, before.memoTable.memos[3].fileName);
  EXPECT_EQ(t.state.editor.memo, before.editor.memo);
}

// The save puts a new file in the old one's place by a rename, so the permissions have to be
// carried over to it. The mask 07777 also catches special mode bits that should not appear.
TEST(SaveSetup, OverAnOldFileKeepsItsPermissionsAndLeavesNothingBeside) {
  TestProgram t;
  TestProgram::WriteText("keep.SET", "old contents\r\n");
  fs::permissions("keep.SET", fs::perms(0640));
  t.console.Type({"keep", "RET"});
  EXPECT_EQ(RunDialog(t, SaveSetup), 0);
  EXPECT_EQ(TestProgram::ReadText("keep.SET"), Lines(Zeros(37)));
  EXPECT_EQ(static_cast<int>(fs::status("keep.SET").permissions()) & 07777, 0640);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.SET"});
}

// Each case breaks a different step of the replacement: writing the new file, flushing it, or
// renaming it. At all three the old file still has its name, so it must remain whole, and the new
// file must be removed and its descriptor closed.
TEST(SaveSetup, AFailureLeavesTheOldFileWholeAndRemovesTheNewOne) {
  const struct {
    FsCall call;
    int error;
    int failure;
  } cases[] = {{FsCall::kWrite, ENOSPC, code::kDiskFull},
               {FsCall::kSync, EIO, code::kDeviceIo},
               {FsCall::kRename, EACCES, code::kPermissionDenied}};
  for (const auto& c : cases) {
    TestProgram t;
    const std::string old = Lines(Join({" 1 ", "old.tm"}, Zeros(36)));
    TestProgram::WriteText("keep.SET", old);
    FaultyFileSystem& faulty = t.faults;
    Program& program = t.program;
    faulty.FailNth(c.call, 1, c.error);
    t.console.Type({"keep", "RET"});
    EXPECT_EQ(RunDialog(t, SaveSetup, &program), c.failure) << testing::FsCallName(c.call);
    // Proves that the planned step was reached, so that the expected code does not come from some
    // other failure.
    EXPECT_TRUE(faulty.FaultFired());
    EXPECT_EQ(TestProgram::ReadText("keep.SET"), old);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.SET"});
    EXPECT_EQ(faulty.OpenDescriptors(), 0);
    EXPECT_TRUE(t.console.Sounds().empty()) << "no tone for a failed save";
  }
}

// The extension is added before the file is touched: "folder" leads to the directory folder.SET,
// which a file cannot replace, and "nodir/x" to a directory that does not exist.
TEST(SaveSetup, NamesThatCannotBeWritten) {
  const struct {
    const char* entry;
    int failure;
  } cases[] = {{"folder", code::kPathFileAccess}, {"nodir/x", code::kPathNotFound}};
  for (const auto& c : cases) {
    TestProgram t;
    fs::create_directory("folder.SET");
    t.console.Type({c.entry, "RET"});
    EXPECT_EQ(RunDialog(t, SaveSetup), c.failure) << c.entry;
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"folder.SET"});
    EXPECT_TRUE(fs::is_empty("folder.SET"));
  }
}

// Flushing the data before the rename keeps a crash from leaving the final name on a file without
// its contents. The flush of the directory then makes the rename itself durable; the fault layer
// records it as kSync too.
TEST(SaveSetup, FlushesTheFileBeforeTheRenameAndTheTone) {
  TestProgram t;
  FaultyFileSystem& faulty = t.faults;
  Program& program = t.program;
  t.console.Type({"s", "RET"});
  EXPECT_EQ(RunDialog(t, SaveSetup, &program), 0);
  std::vector<FsCall> order;
  for (const auto& r : faulty.Trace())
    if (r.kind == FsCall::kWrite || r.kind == FsCall::kSync || r.kind == FsCall::kRename)
      order.push_back(r.kind);
  // The file's data, then the rename, then the directory that holds the new name.
  EXPECT_EQ(order,
            (std::vector<FsCall>{FsCall::kWrite, FsCall::kSync, FsCall::kRename, FsCall::kSync}));
}

// Both dialogs take E in either case as the way out, so no setup can be saved or loaded by typing
// just that letter.
TEST(SetupDialogs, EndLeavesEveryFileAlone) {
  for (auto dialog : {SaveSetup, LoadSetup}) {
    for (const char* answer : {"e", "E"}) {
      TestProgram t;
      TestProgram::WriteText("a.SET", "x");
      t.console.Type({answer, "RET"});
      EXPECT_EQ(RunDialog(t, dialog), 0);
      EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"a.SET"});
      EXPECT_EQ(TestProgram::ReadText("a.SET"), "x");
      EXPECT_TRUE(t.console.Sounds().empty());
    }
  }
}

// Saves a setup, disturbs the state and loads the setup back. The changes in between show which
// parts loading replaces (count, names up to the count, bookmarks, editor position) and which it
// leaves alone (memos above the count, search, copy buffer).
TEST(LoadSetup, SavedSetupLoadsBackWithNamesReadAfresh) {
  TestProgram t;
  TestProgram::WriteFile("a b.tm", MakeMemoryFile(1));
  TestProgram::WriteFile("c,d.tm", MakeMemoryFile(2));
  ProgramState& st = t.state;
  st.memoTable.memoCount = 2;
  st.memoTable.memos[1].fileName = "a b.tm";
  st.memoTable.memos[2].fileName = "c,d.tm";
  st.bookmarks.slots[1] = Bookmark{2, 1, 5, 3};
  st.bookmarks.slots[4] = Bookmark{1, 2, 9, 8};
  t.console.Type({"round", "RET"});
  ASSERT_EQ(RunDialog(t, SaveSetup), 0);

  const BookmarkTable saved = st.bookmarks;
  st.bookmarks = BookmarkTable{};
  st.memoTable.memoCount = 4;
  st.memoTable.memos[2].fileName = "other.tm";
  st.memoTable.memos[3].fileName = "third.tm";
  st.memoTable.memos[1].soundNames[1] = "stale";
  st.editor = EditorState({4, 2, 7, 6});
  st.editor.searchHit = true;
  st.editor.searchText = "remembered text ";
  st.copyBuffer.origin.sound = 3;
  st.copyBuffer.name = "buffered";
  // The save has already sounded the same tone, so the list is cleared to make the tone at the end
  // prove the load.
  t.console.ClearSounds();
  t.console.Type({"ROUND", "RET"});  // another case: the name is not found
  EXPECT_EQ(RunDialog(t, LoadSetup), code::kFileNotFound);
  // The file is looked up before the state is touched, so a name that is not found leaves the
  // count of 4.
  EXPECT_EQ(st.memoTable.memoCount, 4);
  t.console.Type({"round", "RET"});
  EXPECT_EQ(RunDialog(t, LoadSetup), 0);

  EXPECT_EQ(st.memoTable.memoCount, 2);
  EXPECT_EQ(st.memoTable.memos[1].fileName, "a b.tm");
  EXPECT_EQ(st.memoTable.memos[2].fileName, "c,d.tm");
  EXPECT_EQ(st.memoTable.memos[3].fileName, "third.tm") << "memos above the count stay";
  // Names are not part of the setup file; they come from the memory file, which is why "stale" has
  // to vanish.
  EXPECT_EQ(st.memoTable.memos[1].soundNames[1], SoundNameFor(1, 1, 1, 1));
  EXPECT_EQ(st.memoTable.memos[2].bankNames[32], BankNameFor(2, 2, 16));
  for (int slot = 1; slot <= 9; ++slot) {
    EXPECT_EQ(st.bookmarks.slots[slot].memo, saved.slots[slot].memo);
    EXPECT_EQ(st.bookmarks.slots[slot].user, saved.slots[slot].user);
    EXPECT_EQ(st.bookmarks.slots[slot].bank, saved.slots[slot].bank);
    EXPECT_EQ(st.bookmarks.slots[slot].sound, saved.slots[slot].sound);
  }
  // The editor goes to the first sound of the last memo loaded, here memo 2 of 2.
  EXPECT_EQ(st.editor.memo, 2);
  EXPECT_EQ(st.editor.user, 1);
  EXPECT_EQ(st.editor.bank, 1);
  EXPECT_EQ(st.editor.sound, 1);
  EXPECT_TRUE(st.editor.searchHit);
  EXPECT_EQ(st.editor.searchText, "remembered text ");
  EXPECT_EQ(st.copyBuffer.origin.sound, 3);
  EXPECT_EQ(st.copyBuffer.name, "buffered");
  EXPECT_EQ(t.console.Sounds().back(), SoundEvent::Tone(1000, 1));
  EXPECT_EQ(t.Row(1, 1, 16), "Reading datas...");
}

TEST(LoadSetup, CountZeroStillReadsTheBookmarksAndMissingMemoriesLoadEmpty) {
  TestProgram t;
  t.state.memoTable.memoCount = 3;
  t.state.editor.memo = 3;
  TestProgram::WriteText("zero.SET",
                         Lines(Join(Join({" 0 ", " 1 ", " 2 ", " 3 ", " 4 "}, Zeros(32)),
                                    {"anything after the last line", "x"})));
  t.console.Type({"zero", "RET"});
  EXPECT_EQ(RunDialog(t, LoadSetup), 0);
  EXPECT_EQ(t.state.memoTable.memoCount, 0);
  EXPECT_EQ(t.state.editor.memo, 0);
  EXPECT_EQ(t.state.bookmarks.slots[1].bank, 3);
  EXPECT_EQ(t.state.bookmarks.slots[1].sound, 4);

  TestProgram u;
  std::string text = "1\nnew.tm";
  // The 36 bookmark numbers run 0, 1, 2 and repeat; the last one, for i = 35, is 35 % 3 = 2 and
  // lands in slot 9's sound.
  for (int i = 0; i < 36; ++i) text += "\n" + std::to_string(i % 3);
  TestProgram::WriteText("new.SET", text);  // line feeds only and no end of line at the end
  u.console.Type({"new", "RET"});
  EXPECT_EQ(RunDialog(u, LoadSetup), 0);
  EXPECT_FALSE(fs::exists("new.tm")) << "nothing is created before a change is written";
  EXPECT_EQ(u.state.notice, "Missing: new.tm  Setup loaded: new.SET, 1 memo");
  // A missing memory file still loads as a memo: its sound names are 16 spaces, its bank names 16
  // zero bytes.
  EXPECT_EQ(u.state.memoTable.memos[1].soundNames[256], std::string(16, ' '));
  EXPECT_EQ(u.state.memoTable.memos[1].bankNames[1], std::string(16, '\0'));
  EXPECT_EQ(u.state.bookmarks.slots[9].sound, 2);
}

// Bad setup files: each ends on the error screen with its code; what had been read stays.
struct BadSetup {
  const char* name;
  std::string text;
  int failure;
  int memoCount;      // afterwards (3 before)
  int firstBookmark;  // slot 1's memo afterwards (7 before)
};

// Three checks apply to the count in turn: it must be a whole number, fit 16 bits and be at most
// 10. So 11 is a bad index, but 32768 already an overflow. Once accepted, the count is stored
// before the names are read, and each bookmark number as soon as its line is read: the case that
// ends in the bookmarks keeps the new 4 in slot 1, while an overflowing first number leaves the 7.
TEST(LoadSetup, BadContentsGetTheirCodes) {
  const std::string memo = "m.tm";
  const BadSetup cases[] = {
      {"empty", "", code::kInputPastEnd, 3, 7},
      {"count 11", Lines({" 11 "}), code::kBadIndex, 3, 7},
      {"count -3", Lines({"-3"}), code::kBadIndex, 3, 7},
      {"count letters", Lines({"two"}), code::kIllegalCall, 3, 7},
      {"count fraction", Lines({" 1.5 "}), code::kIllegalCall, 3, 7},
      {"count empty line", Lines({""}), code::kIllegalCall, 3, 7},
      {"count overflow", Lines({"99999"}), code::kOverflow, 3, 7},
      {"ends in the names", Lines({" 2 ", memo}), code::kInputPastEnd, 2, 7},
      {"ends in the bookmarks", Lines({" 1 ", memo, " 4 ", " 1 "}), code::kInputPastEnd, 1, 4},
      {"letters in a bookmark", Lines({" 1 ", memo, " 5 ", "x"}), code::kIllegalCall, 1, 5},
      {"bookmark overflow", Lines({" 1 ", memo, "40000"}), code::kOverflow, 1, 7},
      {"bookmark 32768", Lines({" 1 ", memo, " 32768 "}), code::kOverflow, 1, 7},
      {"bookmark +32768", Lines({" 1 ", memo, "+32768"}), code::kOverflow, 1, 7},
      {"bookmark -32769", Lines({" 1 ", memo, "-32769"}), code::kOverflow, 1, 7},
      {"bookmark 0032768", Lines({" 1 ", memo, "0032768"}), code::kOverflow, 1, 7},
      {"count 32768", Lines({" 32768 "}), code::kOverflow, 3, 7},
      {"unopenable memo name", Lines(Join({" 2 ", memo, ""}, Zeros(36))), code::kBadFileName, 2, 7},
  };
  for (const BadSetup& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    TestProgram::WriteFile(memo, MakeMemoryFile(9));
    TestProgram::WriteText("bad.SET", c.text);
    t.state.memoTable.memoCount = 3;
    t.state.editor.memo = 2;
    t.state.bookmarks.slots[1].memo = 7;
    t.console.Type({"bad", "RET"});
    EXPECT_EQ(RunDialog(t, LoadSetup), c.failure);
    EXPECT_EQ(t.state.memoTable.memoCount, c.memoCount);
    EXPECT_EQ(t.state.bookmarks.slots[1].memo, c.firstBookmark);
    EXPECT_TRUE(t.console.Sounds().empty());
    EXPECT_EQ(TestProgram::ReadText("bad.SET"), c.text);
    // A count other than 3 means the count line was accepted; memo 1 is then loaded in full,
    // although a later line fails.
    if (c.memoCount != 3) {
      EXPECT_EQ(t.state.memoTable.memos[1].fileName, memo);
      EXPECT_EQ(t.state.memoTable.memos[1].bankNames[1], BankNameFor(9, 1, 1));
    } else {
      // A count that is refused must leave the editor where it was.
      EXPECT_EQ(t.state.editor.memo, 2) << "nothing changed";
    }
  }
}

TEST(LoadSetup, NameLinesThatNameNoFile) {
  const struct {
    // The explicit length keeps the zero byte inside the name; built from the literal alone, the
    // string would end at m.tm. A name cut there when opened would also touch the wrong file, so
    // the directory is checked for new entries.
    const char* name;
    std::string line;
    int failure;
  } cases[] = {{"NUL byte", std::string("m.tm\0.bak", 10), code::kBadFileName},
               {"longer than a text", std::string(40000, 'n'), 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    TestProgram::WriteText("bad.SET", Lines(Join({" 1 ", c.line}, Zeros(36))));
    t.console.Type({"bad", "RET"});
    EXPECT_EQ(RunDialog(t, LoadSetup), c.failure);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"bad.SET"}) << "no file was created";
  }
}

// The longest line a text holds is 32,767 bytes; the line end after it, CR LF or LF, is no
// part of the line.
TEST(LoadSetup, ALineOfTheLongestLengthIsReadWhateverItsLineEnd) {
  // The spaces before the 7 are skipped when the number is read, so a line of full length still
  // yields 7.
  const std::string longest = std::string(32766, ' ') + "7";
  const struct {
    const char* label;
    // In the row with a CR inside, the CR is the line's 32,766th byte and not part of its end. The
    // line fits the limit, so it fails for its contents, with 5 instead of 14.
    std::string line;  // the first bookmark line, with its line end
    int failure;
  } cases[] = {{"32,767 bytes and CR LF", longest + "\r\n", 0},
               {"32,767 bytes and LF", longest + "\n", 0},
               {"32,767 bytes, a CR inside and CR LF", std::string(32765, ' ') + "\r7\r\n", 5},
               {"32,768 bytes and CR LF", " " + longest + "\r\n", 14},
               {"32,768 bytes and LF", " " + longest + "\n", 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram t;
    TestProgram::WriteText("long.SET", " 0 \r\n" + c.line + Lines(Zeros(35)));
    t.console.Type({"long", "RET"});
    EXPECT_EQ(RunDialog(t, LoadSetup), c.failure);
    // A line that fails stores nothing, so slot 1 keeps its initial 0.
    EXPECT_EQ(t.state.bookmarks.slots[1].memo, c.failure == 0 ? 7 : 0);
  }
}

// Loading checks only that a number fits 16 bits, not that the memo, user, bank or sound exists.
// Code that uses a bookmark must therefore check its ranges first. A plus sign and leading zeros
// do not change the value.
TEST(LoadSetup, BookmarkValuesAreStoredAsRead) {
  TestProgram t;
  // The largest and the smallest number a setup line may hold: 32767 and -32768.
  TestProgram::WriteText(
      "odd.SET",
      Lines(Join({" 0 ", " 12 ", "-4", " 0 ", " 99 ", " 32767 ", "-32768", "+32767", "0032767"},
                 Zeros(28))));
  t.console.Type({"odd", "RET"});
  EXPECT_EQ(RunDialog(t, LoadSetup), 0);
  EXPECT_EQ(t.state.bookmarks.slots[1].memo, 12);
  EXPECT_EQ(t.state.bookmarks.slots[1].user, -4);
  EXPECT_EQ(t.state.bookmarks.slots[1].sound, kWholeBank);
  EXPECT_EQ(t.state.bookmarks.slots[2].memo, 32767);
  EXPECT_EQ(t.state.bookmarks.slots[2].user, -32768);
  EXPECT_EQ(t.state.bookmarks.slots[2].bank, 32767);
  EXPECT_EQ(t.state.bookmarks.slots[2].sound, 32767);
}

// A failed load must not create the file it was asked for.
TEST(LoadSetup, NamesThatAreNoSetupFile) {
  const struct {
    const char* entry;
    int failure;
  } cases[] = {{"folder", code::kPathFileAccess},
               {"nodir/x", code::kPathNotFound},
               {"absent", code::kFileNotFound}};
  for (const auto& c : cases) {
    TestProgram t;
    fs::create_directory("folder.SET");
    t.console.Type({c.entry, "RET"});
    EXPECT_EQ(RunDialog(t, LoadSetup), c.failure) << c.entry;
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"folder.SET"});
  }
}

// The memory file that a setup names and that is missing comes into being with the first
// change written to it, and only then: loading and Copy Sound leave it absent.
TEST(LoadSetup, AMissingMemoryFileIsCreatedByTheFirstChangeOnly) {
  TestProgram t;
  std::string text = " 1 \r\nfresh.tm\r\n";
  for (int i = 0; i < 36; ++i) text += " 0 \r\n";
  TestProgram::WriteText("fresh.SET", text);
  // The keys load the setup, enter the editor and choose Copy Sound, which only reads the memory
  // file.
  t.console.Type({"3", "RET", "fresh", "RET", "2", "RET", "RET", "3", "ESC"});
  t.Run();
  EXPECT_FALSE(fs::exists("fresh.tm")) << "loaded and copied from, not created";
  // The second run starts from the main menu again, loads the same setup and uses Name Bank to
  // make the first change.
  t.Restart();
  t.console.Type({"3", "RET", "fresh", "RET", "2", "RET", "RET", "1", "Drums", "RET", "ESC"});
  t.Run();
  ASSERT_TRUE(fs::exists("fresh.tm"));
  const Bytes bytes = TestProgram::ReadFile("fresh.tm");
  // The write lengthens the file just far enough for the name. BankNamePosition counts from 1, so
  // the name's last byte is number position + 15, which is also the size.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(BankNamePosition(1, 1) + 15));
  // Typed over the empty memo's name of 16 zero bytes.
  EXPECT_EQ(std::string(bytes.end() - 16, bytes.end()), "Drums" + std::string(11, '\0'));
}

}  // namespace
}  // namespace velmorant
