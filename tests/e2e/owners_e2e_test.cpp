// Files of other users in the real program and a real terminal: root does not write through a
// link that another user planted, but through its own; a user who may only read a memory file
// loads, searches and copies from it, and a change to it is refused with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/memory_file.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;

constexpr unsigned kOtherUser = 65534;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Root in a folder where another user has planted links named as root's next setup and sound
// files: both saves end on "Zugriff nicht gestattet" and the files the links point to stay as
// they were; a dangling planted link creates nothing. Root's own link to a memory file is
// followed by a change written later.
TEST(OwnersEndToEnd, RootRefusesAnotherUsersLinkAndFollowsItsOwn) {
  VELMORANT_REQUIRE_TMUX();
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
  TestProgram scratch;
  const fs::path dir = scratch.Dir();
  fs::create_directory(dir / "system");
  TestProgram::WriteText(dir / "system" / "passwd", "root:x:0:0\n");
  for (const char* link : {"LIVE.SET", "PAD.SND"}) {
    fs::create_symlink(dir / "system" / "passwd", dir / link);
    ASSERT_EQ(::lchown((dir / link).c_str(), kOtherUser, kOtherUser), 0);
  }
  fs::create_symlink(dir / "system" / "created-by-root", dir / "NEW.SET");
  ASSERT_EQ(::lchown((dir / "NEW.SET").c_str(), kOtherUser, kOtherUser), 0);
  TestProgram::WriteFile(dir / "real.tm", MakeMemoryFile(2));
  fs::create_symlink("real.tm", dir / "mine.tm");  // root's own

  TmuxSession tmux(TmuxOptions{.workingDirectory = dir});
  StartAtMenu(tmux);
  for (const char* entry : {"LIVE", "NEW"}) {
    Answer(tmux, "4", "File (E=End):?");
    Answer(tmux, entry, "Zugriff nicht gestattet");
    tmux.SendKeys({"Space"});
    ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  }
  Answer(tmux, "1", "Load into Memo No.");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "mine", "Ihre Wahl:");
  Answer(tmux, "2", Trimmed(BankNameFor(2, 1, 1)));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("8=Save")) << tmux.Dump();
  tmux.Type("8");
  ASSERT_TRUE(tmux.WaitForText("File (D=Disk/E=End):?")) << tmux.Dump();
  Answer(tmux, "PAD", "Zugriff nicht gestattet");
  tmux.SendKeys({"Space"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "2", Trimmed(BankNameFor(2, 1, 1)));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("1=Name Bank")) << tmux.Dump();
  tmux.Type("1");
  tmux.SendKeys({"Tab"});
  Answer(tmux, "Through my link", "Through my link");
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd());

  EXPECT_EQ(TestProgram::ReadText(dir / "system" / "passwd"), "root:x:0:0\n");
  EXPECT_EQ(Names(dir / "system"), std::vector<std::string>{"passwd"});
  for (const char* link : {"LIVE.SET", "PAD.SND", "NEW.SET", "mine.tm"})
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
  const Bytes real = TestProgram::ReadFile(dir / "real.tm");
  const auto at = real.begin() + (BankNamePosition(1, 1) - 1);
  EXPECT_EQ(std::string(at, at + 16), "Through my link ");
}

// A user without write access to a memory file (root's, mode 0644) in a folder they may write:
// the program starts without creating clear.snd, loads the file, searches it and copies from
// it; Insert into it ends on "Zugriff nicht gestattet" and the file keeps every byte.
TEST(OwnersEndToEnd, AnotherUsersMemoryFileIsReadAndNeverWritten) {
  VELMORANT_REQUIRE_TMUX();
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  TestProgram scratch;
  const fs::path dir = scratch.Dir();
  fs::permissions(dir, fs::perms(0777));
  const Bytes bytes = MakeMemoryFile(6);
  TestProgram::WriteFile(dir / "factory.tm", bytes);
  fs::permissions(dir / "factory.tm", fs::perms(0644));

  TmuxSession tmux(TmuxOptions{.workingDirectory = dir});
  tmux.StartProgram("setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", VelmorantBinary()});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "1", "Load into Memo No.");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "factory", "Ihre Wahl:");
  Answer(tmux, "2", Trimmed(BankNameFor(6, 1, 1)));
  // Search for the name of user 1, bank 1, sound 5.
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("9=Search")) << tmux.Dump();
  tmux.Type("9");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const std::string wanted = Trimmed(SoundNameFor(6, 1, 1, 5));
  tmux.Type(wanted);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(tmux.Capture().front().find("Fehler"), std::string::npos) << tmux.Dump();
  // Copy the sound found, then insert it: the write is refused.
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("3=Copy")) << tmux.Dump();
  tmux.Type("3");
  ASSERT_TRUE(tmux.WaitForText(wanted)) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(tmux.Capture().front().find("Fehler"), std::string::npos) << tmux.Dump();
  tmux.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("4=Insert")) << tmux.Dump();
  tmux.Type("4");
  ASSERT_TRUE(tmux.WaitForText("Zugriff nicht gestattet")) << tmux.Dump();
  tmux.SendKeys({"Space"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd());

  EXPECT_EQ(TestProgram::ReadFile(dir / "factory.tm"), bytes);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"factory.tm"}) << "nothing created";
}

}  // namespace
}  // namespace velmorant
