/*
 * Drives start-up, the main menu, the error screen and the file layer through a TestProgram, which
 * holds the state, a screen, a queue of keys and a scratch folder. Call runs one function on that
 * program, while Run goes from start-up through the menu to the farewell. Keys have to be queued
 * before either is called; afterwards the tests look at what is left on the screen, in the state
 * or on disk. With keepSnapshots set, the console also stores the screen at a key read, so a
 * snapshot's index is that of the key about to be read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "shell/failure.h"
#include "shell/run.h"
#include "shell/screen.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::TestProgram;

TEST(StartUp, StartValuesAndMissingClearTemplate) {
  TestProgram t;
  // Both fields get non-zero values first, so the zeros checked below must come from StartUp and
  // not from a fresh state.
  t.state.editor.memo = 4;
  t.state.copyBuffer.originSound = 3;
  t.Call([](Program& p) { StartUp(p); });
  EXPECT_EQ(t.state.editor.memo, 0);
  EXPECT_EQ(t.state.memoTable.memoCount, 0);
  EXPECT_EQ(t.state.editor.user, 1);
  EXPECT_EQ(t.state.editor.sound, 1);
  EXPECT_EQ(t.state.editor.SearchText, std::string(16, ' '));
  EXPECT_EQ(t.state.copyBuffer.originSound, 0);
  // The scratch folder has no clear.snd beforehand: StartUp creates it with zero length, and a
  // template read from no bytes is all zeros.
  ASSERT_TRUE(std::filesystem::exists("clear.snd"));
  EXPECT_EQ(std::filesystem::file_size("clear.snd"), 0u);
  for (auto b : t.state.clearTemplate.bytes) ASSERT_EQ(b, 0);
}

TEST(StartUp, ClearTemplateTakesTheFirst713BytesAndPadsShortFiles) {
  // Shorter than, equal to and longer than the 713-byte template. With 100 bytes, template bytes
  // 100 to 712 must be zero; with 1000, the last 287 are left out.
  for (std::size_t size : {100u, 713u, 1000u}) {
    TestProgram t;
    Bytes bytes(size);
    // Neighbouring bytes differ and the sequence repeats only after 256 bytes, so a read that
    // starts one byte off would show.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    TestProgram::WriteFile("clear.snd", bytes);
    t.Call([](Program& p) { StartUp(p); });
    for (std::size_t i = 0; i < 713; ++i)
      ASSERT_EQ(t.state.clearTemplate.bytes[i], i < size ? bytes[i] : 0) << size << " " << i;
    EXPECT_EQ(TestProgram::ReadFile("clear.snd"), bytes) << "the template file is only read";
  }
}

TEST(MainMenu, DrawsTheChoicesAndTheOneCharacterField) {
  TestProgram t;
  t.console.keepSnapshots = true;
  t.Run();
  ASSERT_FALSE(t.console.snapshots.empty());
  const TextScreen& s = t.console.snapshots.front();
  EXPECT_EQ(s.Text(1, 45, 60), "   Main Menue   ");
  EXPECT_EQ(s.Text(22, 1, 8), " ESC=End");
  EXPECT_EQ(s.Text(5, 30, 42), "1 - Memo load");
  EXPECT_EQ(s.Text(7, 30, 42), "2 - Memo edit");
  EXPECT_EQ(s.Text(9, 30, 43), "3 - Load Setup");
  EXPECT_EQ(s.Text(11, 30, 43), "4 - Save Setup");
  EXPECT_EQ(s.Text(14, 30, 40), "Ihre Wahl: ");
  EXPECT_EQ(s.At(5, 30), (Cell{'1', 7, 0}));
  EXPECT_EQ(s.At(14, 40), (Cell{' ', 7, 4})) << "the field's cursor in overwrite mode";
}

TEST(MainMenu, EscapeEndsWithGoodbyeWhateverWasTyped) {
  TestProgram t;
  t.console.Type({"3", "ESC"});
  t.Run();
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  EXPECT_EQ(t.Row(3, 1, 10), "Goodbye...");
  // Rows around the farewell and the bottom row are sampled to show that the menu was cleared
  // first.
  for (int row : {1, 2, 4, 25}) EXPECT_EQ(t.Row(row), std::string(80, ' ')) << row;
  // Load Setup would have shown its title had it run.
  for (const auto& snap : t.console.snapshots)
    EXPECT_EQ(snap.Text(1, 1, 18).find("Setup"), std::string::npos);
}

TEST(MainMenu, OtherChoicesRedrawTheMenu) {
  TestProgram t;
  t.console.keepSnapshots = true;
  // RET and PGDN both end the field. F1 opens the help, and the RET after it closes that help
  // instead of ending the field, so 5, x and 7 belong to three passes and ESC to the fourth.
  t.console.Type({"5", "RET", "x", "F1", "RET", "7", "PGDN", "ESC"});
  t.Run();
  // Four menu passes: three that redraw, one that ends.
  ASSERT_EQ(t.console.snapshots.size(), 8u);
  // Index 2 is the read of x, the first key of the second pass, so the 5 of the first pass must be
  // gone.
  EXPECT_EQ(t.console.snapshots[2].Text(14, 40, 40), " ") << "the field starts blank again";
  EXPECT_EQ(t.console.snapshots[6].Text(5, 30, 42), "1 - Memo load");
  EXPECT_EQ(t.Row(3, 1, 10), "Goodbye...");
}

TEST(MainMenu, ChoiceTwoWithPageDownOpensTheEditScreen) {
  TestProgram t;
  t.console.keepSnapshots = true;
  t.console.Type({"2", "PGDN"});
  t.Run();
  // Index 0 is the read of 2, index 1 that of PGDN, and index 2 the first read inside the edit
  // screen.
  ASSERT_GE(t.console.snapshots.size(), 3u);
  EXPECT_EQ(t.console.snapshots[2].Text(1, 45, 60), "      Edit      ");
}

TEST(ErrorScreen, ShowsCodeLocationMessageAndBeepsThreeTimes) {
  TestProgram t;
  // The screen waits for one key before it returns; its text stays in place and can be checked
  // after the call.
  t.console.Type({"x"});
  t.Call([](Program& p) { ShowErrorScreen(p, 53, 0); });
  EXPECT_EQ(t.Row(1, 45, 60), "     Fehler     ");
  EXPECT_EQ(t.Row(22, 1, 13), " Taste=weiter");
  EXPECT_EQ(t.Row(5, 20, 34), "A C H T U N G !");
  EXPECT_EQ(t.Row(7, 20, 49), "Es ist ein Fehler Aufgetreten.");
  EXPECT_EQ(t.Row(9, 20, 60), "Bitte notieren Sie sich die untenstehende");
  EXPECT_EQ(t.Row(10, 20, 63), "Fehlermeldung und rufen Sie Ihr Softwarehaus");
  EXPECT_EQ(t.Row(11, 20, 22), "an.");
  EXPECT_EQ(t.Row(13, 20, 57), "Aus Sicherheitsgr\x81nden sollten Sie das");
  EXPECT_EQ(t.Row(14, 20, 63), "Programm verlassen und nochmals neu starten.");
  // The label is followed by the number as FormatNumber gives it: a blank for the sign, the digits
  // and a trailing blank.
  EXPECT_EQ(t.Row(16, 20, 34), "Fehler-Nr.: 53 ");
  EXPECT_EQ(t.Row(17, 20, 33), "in Zeile  : 0 ");
  EXPECT_EQ(t.Row(20, 20, 39), "Datei nicht gefunden");
  EXPECT_EQ(t.At(5, 20).fg, 4);
  EXPECT_EQ(t.At(16, 20).fg, 5);
  EXPECT_EQ(t.At(20, 20).fg, 6);
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>(3, SoundEvent::Beep()));
  EXPECT_EQ(t.console.PendingKeys(), 0u);
}

TEST(ErrorScreen, CodeOutsideTheTableLeavesRowTwentyEmpty) {
  TestProgram t;
  t.console.Type({"x"});
  t.Call([](Program& p) { ShowErrorScreen(p, 3, 100); });
  EXPECT_EQ(t.Row(16, 20, 33), "Fehler-Nr.: 3 ");
  EXPECT_EQ(t.Row(17, 20, 35), "in Zeile  : 100 ");
  // The message would stand on the frame's separator row; nothing is written over it.
  EXPECT_EQ(t.Row(20, 2, 79), std::string(78, '\xc4'));
}

TEST(ErrorScreen, MessagesForTheCodesTheProgramMeets) {
  // A hex escape swallows the hex digits after it, so \x9a and \xe1 stand in literals of their
  // own: joined, the b of berlauf and the e of erhalb would become part of the escape. \x84t needs
  // no split, as t is not a hex digit.
  const std::pair<int, const char*> table[] = {
      {6,
       "\x9a"
       "berlauf"},
      {7, "Speicherkapazit\x84t reicht nicht aus"},
      {9,
       "Index au\xe1"
       "erhalb des Bereichs"},
      {24, "Laufzeitfehler am Ger\x84t"},
      {25, "Ger\x84tefehler"},
      {57, "Ger\x84te-E/A-Fehler"},
      {61, "Diskette/Festplatte voll"},
      {62, "Eingabe nach Dateiende"},
      {64, "Unzul\x84ssiger Dateiname"},
      {67, "Zu viele Dateien"},
      {68, "Ger\x84t nicht verf\x81gbar"},
      {70, "Zugriff nicht gestattet"},
      {71, "Diskette/Festplatte nicht bereit"},
      {75, "Pfad/Datei-Zugriffsfehler"},
      {76, "Pfad nicht gefunden"},
  };
  for (const auto& [failureCode, message] : table) EXPECT_EQ(FailureMessage(failureCode), message);
  // A code without a message gives an empty string, which is why the error screen leaves row 20
  // alone for it.
  EXPECT_EQ(FailureMessage(3), "");
  EXPECT_EQ(FailureMessage(13), "");
}

TEST(ErrorScreen, ErrnoMapping) {
  // Several errno values share one code, such as EACCES, EROFS and EPERM with 70, so the errno
  // cannot be recovered from the code.
  const std::pair<int, int> table[] = {
      {ENOTDIR, 76}, {EACCES, 70}, {EROFS, 70},        {EPERM, 70}, {ENOSPC, 61}, {EIO, 57},
      {EMFILE, 67},  {EISDIR, 75}, {ENAMETOOLONG, 64}, {ENOMEM, 7}, {EBADF, 57},
  };
  for (const auto& [err, failureCode] : table)
    EXPECT_EQ(FailureCodeForErrno(err), failureCode) << err;
}

TEST(ErrorScreen, AFailureInAMainFunctionReturnsToTheMenuWithTheStateKept) {
  TestProgram t;
  // Opening a directory as the clear template is a failure during start-up: the error screen
  // shows it, then the main menu comes.
  std::filesystem::create_directory("clear.snd");
  t.console.keepSnapshots = true;
  // The k answers the error screen (snapshot 0) and ESC ends the menu that follows (snapshot 1).
  t.console.Type({"k", "ESC"});
  t.Run();
  ASSERT_GE(t.console.snapshots.size(), 2u);
  EXPECT_EQ(t.console.snapshots[0].Text(16, 20, 34), "Fehler-Nr.: 75 ");
  EXPECT_EQ(t.console.snapshots[1].Text(5, 30, 42), "1 - Memo load");
  EXPECT_EQ(t.Row(3, 1, 10), "Goodbye...");
}

TEST(Files, ByteRulesOfTheFileLayer) {
  TestProgram t;
  File f = File::OpenOrCreate(t.files, "x.tm");
  std::array<std::uint8_t, 4> in{1, 2, 3, 4};
  // Positions count from 1: four bytes at 11 fill 11 to 14 and make the file 14 bytes long.
  f.WriteAt(11, in);
  std::array<std::uint8_t, 8> out{};
  // Filled with a non-zero value, so that the zeros expected below must have been written by
  // ReadAt.
  out.fill(9);
  // Reads positions 9 to 16: 9 and 10 lie in the gap before the data and 15 and 16 past the end,
  // and both kinds read as zeros without lengthening the file.
  f.ReadAt(9, out);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0, 0, 1, 2, 3, 4, 0, 0}));
  f.Close();
  EXPECT_EQ(std::filesystem::file_size("x.tm"), 14u);
  // Turns the outcome of an open into a number: the failure's code, or 0 if nothing was thrown.
  auto code = [&](auto&& open) {
    try {
      open();
    } catch (const Failure& failure) {
      return failure.Code();
    }
    return 0;
  };
  // A missing file in an existing folder gives 53, a missing folder 76, whether or not the open
  // may create the file.
  EXPECT_EQ(code([&] { File::OpenExisting(t.files, "missing.snd", false); }), 53);
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, "nodir/x.tm"); }), 76);
  EXPECT_EQ(code([&] { File::OpenExisting(t.files, "nodir/x.snd", false); }), 76);
  std::filesystem::create_directory("adir");
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, "adir"); }), 75);
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, ""); }), 64);
  EXPECT_EQ(code([&] { File::OpenOrCreate(t.files, std::string(300, 'n')); }), 64);
  EXPECT_FALSE(std::filesystem::exists("missing.snd"));
}

}  // namespace
}  // namespace velmorant
