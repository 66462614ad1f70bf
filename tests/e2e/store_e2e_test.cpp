// The memo store in the real program and a real terminal: loading a memo, saving a setup,
// loading it back and seeing its names on the edit screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;

TEST(StoreEndToEnd, LoadMemoSaveAndReloadSetup) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;  // a working directory of its own, removed afterwards
  TestProgram::WriteFile("studio.tm", MakeMemoryFile(3));
  TestProgram::WriteFile("live.tm", MakeMemoryFile(4));
  TmuxSession tmux(TmuxOptions{.workingDirectory = scratch.Dir()});
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();

  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  ASSERT_TRUE(tmux.WaitForRowText(3, "Used Memos : 0")) << tmux.Dump();
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  EXPECT_TRUE(tmux.WaitForText("live    .tm       studio  .tm")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("Bytes frei")) << tmux.Dump();
  Answer(tmux, "studio", "Ihre Wahl:");

  Answer(tmux, "4", "File (E=End):?");
  ASSERT_TRUE(tmux.WaitForRowText(1, "*** Save Setup ***")) << tmux.Dump();
  Answer(tmux, "mine", "Ihre Wahl:");
  std::string expected = " 1 \r\nstudio.tm\r\n";
  for (int i = 0; i < 36; ++i) expected += " 0 \r\n";
  EXPECT_EQ(TestProgram::ReadText(scratch.Dir() / "mine.SET"), expected);

  // A second memo, then the setup of one memo loaded over it.
  Answer(tmux, "1", "Load into Memo No.");
  Answer(tmux, "2", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "live", "Ihre Wahl:");
  Answer(tmux, "3", "File (E=End):?");
  EXPECT_TRUE(tmux.WaitForText("mine    .SET")) << tmux.Dump();
  Answer(tmux, "mine", "Ihre Wahl:");
  EXPECT_EQ(tmux.Capture()[0].find("Fehler"), std::string::npos) << tmux.Dump();

  // The edit screen shows memo 1 of 1 with the names read afresh from studio.tm.
  Answer(tmux, "2", Trimmed(BankNameFor(3, 1, 1)));
  EXPECT_TRUE(tmux.WaitForText("MEMO: 1 of 1")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText(Trimmed(SoundNameFor(3, 1, 1, 8)))) << tmux.Dump();
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "studio.tm"), MakeMemoryFile(3));
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForProgramEnd());
}

// A named pipe given as the setup to load or to save: the program does not wait for another
// process to open the pipe's other end, but comes back at once with the error screen, and the
// memo loaded before is still there.
TEST(StoreEndToEnd, APipeGivenAsASetupComesBackAtOnceAndTheMemoStays) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  TestProgram::WriteFile("studio.tm", MakeMemoryFile(3));
  ASSERT_EQ(::mkfifo("pipe.SET", 0644), 0);
  TmuxSession tmux(TmuxOptions{.workingDirectory = scratch.Dir()});
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "studio", "Ihre Wahl:");

  for (const char* choice : {"3", "4"}) {
    SCOPED_TRACE(choice);
    Answer(tmux, choice, "File (E=End):?");
    Answer(tmux, "pipe", "Fehler-Nr.: 57");
    EXPECT_TRUE(tmux.WaitForRowText(20, "Ger\xc3\xa4te-E/A-Fehler")) << tmux.Dump();
    tmux.Type("x");
    ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  }
  EXPECT_TRUE(fs::is_fifo(scratch.Dir() / "pipe.SET"));

  Answer(tmux, "2", Trimmed(BankNameFor(3, 1, 1)));
  EXPECT_TRUE(tmux.WaitForText("MEMO: 1 of 1")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForProgramEnd());
}

// A file named in UTF-8 with a letter beyond ASCII: the listing shows it as it is named, and
// typing that name loads the very file (through a setup file too) instead of a new one.
TEST(StoreEndToEnd, UmlautFileNameListedAndLoadedAsTyped) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  TestProgram::WriteFile("Kl\xc3\xa4nge.tm", MakeMemoryFile(5));
  TmuxSession tmux(TmuxOptions{.workingDirectory = scratch.Dir()});
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "1", "Load into Memo No.");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  EXPECT_TRUE(tmux.WaitForText("Kl\xc3\xa4nge  .tm")) << tmux.Dump();
  Answer(tmux, "Kl\xc3\xa4nge", "Ihre Wahl:");
  Answer(tmux, "4", "File (E=End):?");
  Answer(tmux, "S\xc3\xa4tze", "Ihre Wahl:");
  Answer(tmux, "3", "File (E=End):?");
  EXPECT_TRUE(tmux.WaitForText("S\xc3\xa4tze   .SET")) << tmux.Dump();
  Answer(tmux, "S\xc3\xa4tze", "Ihre Wahl:");
  Answer(tmux, "2", Trimmed(BankNameFor(5, 1, 1)));
  EXPECT_TRUE(tmux.WaitForText("MEMO: 1 of 1 (Kl\xc3\xa4nge.tm)")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(scratch.Dir())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Kl\xc3\xa4nge.tm", "S\xc3\xa4tze.SET"}));
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "Kl\xc3\xa4nge.tm"), MakeMemoryFile(5));
}

}  // namespace
}  // namespace velmorant
