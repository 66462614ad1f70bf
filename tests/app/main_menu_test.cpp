/*
 * Drives the program with typed keys on a test console and checks the resulting state, screens and
 * files. A test first prepares its TestProgram, with state, files on disk or queued keys, and then
 * either calls StartUp alone through Call or lets Run go from start-up through the menu. Tests
 * that pick a screen by its index set keepSnapshots before Run, and the index follows the order of
 * the keys. The last test leaves the menu aside and pins the positions and failure codes of File.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/run.h"
#include "platform/failure.h"
#include "platform/files/file.h"
#include "shell/screen.h"
#include "support/screen_picture.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::ShowsPicture;
using testing::TestProgram;

// The memo number and the copy buffer are filled beforehand, so the checks prove that StartUp
// resets them and not merely that they began empty.
TEST(StartUp, StartValuesAndMissingClearTemplate) {
  TestProgram t;
  t.state.editor.memo = 4;
  t.state.copyBuffer.TakeOrigin({1, 1, 1, 3}, "Buffered name   ", "M1.tm");
  t.Call([](Program& p) { StartUp(p); });
  EXPECT_EQ(t.state.editor.memo, 0);
  EXPECT_EQ(t.state.memoTable.memoCount, 0);
  EXPECT_EQ(t.state.editor.user, 1);
  EXPECT_EQ(t.state.editor.sound, 1);
  // An unused search text is 16 blanks, not an empty string.
  EXPECT_EQ(t.state.editor.searchText, std::string(16, ' '));
  EXPECT_EQ(t.state.copyBuffer.origin.sound, 0);
  EXPECT_EQ(t.state.copyBuffer.State(), BufferState::kEmpty);
  EXPECT_FALSE(std::filesystem::exists("clear.snd")) << "start-up creates no file";
  // ASSERT stops at the first wrong byte instead of reporting hundreds of them.
  for (auto b : t.state.clearTemplate.bytes) ASSERT_EQ(b, 0);
}

// A clear.snd that is a link to nothing reads as missing: the template is zero bytes and the
// file the link names is not made.
TEST(StartUp, ADanglingClearTemplateLinkCreatesNothing) {
  TestProgram t;
  std::filesystem::create_symlink(t.Dir() / "made-at-start", "clear.snd");
  t.Call([](Program& p) { StartUp(p); });
  for (auto b : t.state.clearTemplate.bytes) ASSERT_EQ(b, 0);
  // exists() follows links and would be false for clear.snd itself in any case, so the target is
  // looked up by its own name and the link is checked with is_symlink.
  EXPECT_FALSE(std::filesystem::exists(t.Dir() / "made-at-start"));
  EXPECT_TRUE(std::filesystem::is_symlink("clear.snd"));
}

TEST(StartUp, ClearTemplateTakesTheFirst713BytesAndPadsShortFiles) {
  // One size below the record length, one equal to it and one above.
  for (std::size_t size : {100u, 713u, 1000u}) {
    TestProgram t;
    Bytes bytes(size);
    // 7 is odd, so the values repeat only after 256 bytes and a shifted read shows up. The last
    // byte of the 100-byte file is 99 * 7 + 1 = 694, stored as 182, which sets it apart from the
    // zero padding after it.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    TestProgram::WriteFile("clear.snd", bytes);
    t.Call([](Program& p) { StartUp(p); });
    // For the 100-byte file, indexes 100 to 712 must be 0; for the 1000-byte file, the bytes from
    // index 713 on must not matter.
    for (std::size_t i = 0; i < 713; ++i)
      ASSERT_EQ(t.state.clearTemplate.bytes[i], i < size ? bytes[i] : 0) << size << " " << i;
    EXPECT_EQ(TestProgram::ReadFile("clear.snd"), bytes) << "the template file is only read";
  }
}

// The menu as it waits for the choice: the title line, the frame, the four choices, the
// one-character field with its cursor in overwrite mode, the key-help line.
TEST(MainMenu, DrawsTheChoicesAndTheOneCharacterField) {
  TestProgram t;
  t.console.keepSnapshots = true;
  t.Run();
  ASSERT_FALSE(t.console.snapshots.empty());
  // No key is queued, so the first snapshot is the untouched menu. The picture gives the text of
  // the screen first, then one letter per cell for its colours, explained in the "colours:" line.
  // The single c in row 14, column 40 is the input field.
  EXPECT_TRUE(ShowsPicture(t.console.snapshots.front(), R"(
 Velmorant 1.0                            │    Main Menue    │  Date:07.03.2026
│                                                                              │
│                                                                              │
│                                                                              │
│                            1 - Memo load                                     │
│                                                                              │
│                            2 - Memo edit                                     │
│                                                                              │
│                            3 - Load Setup                                    │
│                                                                              │
│                            4 - Save Setup                                    │
│                                                                              │
│                                                                              │
│                            Ihre Wahl:                                        │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
├──────────────────────────────────────────────────────────────────────────────┤
│                                                                              │
 ESC=End  F1/?=Help



colours: .=7/0 T=0/7 c=7/4
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
.......................................c........................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
}

TEST(MainMenu, EscapeEndsWithGoodbyeWhateverWasTyped) {
  TestProgram t;
  // The 3 alone would be Load Setup, but it is only typed into the field; Escape then ends the
  // program without acting on it.
  t.console.Type({"3", "ESC"});
  t.Run();
  // Both keys were taken, so the program did not end before it reached the Escape.
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  EXPECT_EQ(t.Row(3, 1, 10), "Goodbye...");
  // Rows 1 and 2 held the title and the frame, so blanks here show that the menu was cleared away
  // before the goodbye.
  for (int row : {1, 2, 4, 25}) EXPECT_EQ(t.Row(row), std::string(80, ' ')) << row;
  // Load Setup would have shown its title had it run.
  for (const auto& snap : t.console.snapshots)
    EXPECT_EQ(snap.Text(1, 1, 18).find("Setup"), std::string::npos);
}

TEST(MainMenu, OtherChoicesRedrawTheMenu) {
  TestProgram t;
  t.console.keepSnapshots = true;
  // Three entries that are no menu choice: 5 with Return, x with a visit to the help in between,
  // and 7 with Page Down. Escape ends the fourth pass.
  t.console.Type({"5", "RET", "x", "F1", "RET", "7", "PGDN", "ESC"});
  t.Run();
  // Four menu passes: three that redraw, one that ends.
  ASSERT_EQ(t.console.snapshots.size(), 8u);
  // Eight keys give eight snapshots, so index n shows the screen that waits for key n + 1. Index 2
  // waits for the x, just after the 5 was entered, and the 5 must be gone from the field.
  EXPECT_EQ(t.console.snapshots[2].Text(14, 40, 40), " ") << "the field starts blank again";
  // Index 6 waits for Page Down, with the menu drawn again after the help and the x.
  EXPECT_EQ(t.console.snapshots[6].Text(5, 30, 42), "1 - Memo load");
  EXPECT_EQ(t.Row(3, 1, 10), "Goodbye...");
}

TEST(MainMenu, ChoiceTwoWithPageDownOpensTheEditScreen) {
  TestProgram t;
  t.console.keepSnapshots = true;
  // Page Down confirms the field just as Return does.
  t.console.Type({"2", "PGDN"});
  t.Run();
  // Must stop the test when it fails, because index 2 is read next.
  ASSERT_GE(t.console.snapshots.size(), 3u);
  EXPECT_EQ(t.console.snapshots[2].Text(1, 45, 60), "      Edit      ");
}

TEST(ErrorScreen, AFailureInAMainFunctionReturnsToTheMenuWithTheStateKept) {
  TestProgram t;
  // Opening a directory as the clear template is a failure during start-up: the error screen
  // shows it, then the main menu comes.
  std::filesystem::create_directory("clear.snd");
  t.console.keepSnapshots = true;
  // The k answers the error screen and Escape then ends the menu.
  t.console.Type({"k", "ESC"});
  t.Run();
  ASSERT_GE(t.console.snapshots.size(), 2u);
  // 75 is the code that File raises for a directory opened as a file, as the last test of this
  // file also checks.
  EXPECT_EQ(t.console.snapshots[0].Text(16, 20, 34), "Fehler-Nr.: 75 ");
  EXPECT_EQ(t.console.snapshots[1].Text(5, 30, 42), "1 - Memo load");
  EXPECT_EQ(t.Row(3, 1, 10), "Goodbye...");
}

TEST(Files, ByteRulesOfTheFileLayer) {
  TestProgram t;
  File f = File::OpenOrCreate(t.files, "x.tm");
  std::array<std::uint8_t, 4> in{1, 2, 3, 4};
  // Positions count from 1, so the four bytes land on 11 to 14 and the file becomes 14 bytes long,
  // with a gap before them.
  f.WriteAt(11, in);
  std::array<std::uint8_t, 8> out{};
  // Filled with 9 so that each 0 expected below must have been written by ReadAt.
  out.fill(9);
  // Reads positions 9 to 16: two zeros from the gap, the four bytes written, and two zeros for the
  // positions past the end of the file.
  f.ReadAt(9, out);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0, 0, 1, 2, 3, 4, 0, 0}));
  f.Close();
  EXPECT_EQ(std::filesystem::file_size("x.tm"), 14u);
  // Runs one open and returns the code of the Failure it raises, or 0 when it raises none. 0 is
  // not expected in any check below, so an open that succeeds fails its check.
  auto code = [&](auto&& open) {
    try {
      open();
    } catch (const Failure& failure) {
      return failure.Code();
    }
    return 0;
  };
  EXPECT_EQ(code([&] { File::OpenExisting(t.files, "missing.snd", false); }), 53);
  // A missing directory gives 76 even for the open that may create a file: the file would be made,
  // its directory is not. A missing file in a directory that exists gives 53 instead.
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, "nodir/x.tm"); }), 76);
  EXPECT_EQ(code([&] { File::OpenExisting(t.files, "nodir/x.snd", false); }), 76);
  std::filesystem::create_directory("adir");
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, "adir"); }), 75);
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, ""); }), 64);
  // 300 characters are more than the 255 bytes that common file systems allow for one name; the
  // code is the same as for the empty name.
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, std::string(300, 'n')); }), 64);
  // The failed OpenExisting above must not have left a file behind.
  EXPECT_FALSE(std::filesystem::exists("missing.snd"));
}

}  // namespace
}  // namespace velmorant
