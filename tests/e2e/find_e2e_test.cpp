// F7 in the real program and a real terminal: the name piece typed into its field, the list of
// the answers from the working folder and a folder below it, and Enter on a file that is not
// loaded, which is loaded into the free memo offered and shown at the answer's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "store/memory_file.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

void PutName(Bytes& file, int user, int bank, int sound, const std::string& name) {
  const std::string padded = (name + std::string(kNameLength, ' ')).substr(0, kNameLength);
  std::copy(padded.begin(), padded.end(), file.begin() + (RecordPosition(user, bank, sound) - 1));
}

TEST(FindEndToEnd, F7ListsTheAnswersOfTheFolderTreeAndEnterLoadsAFileNotLoaded) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  Bytes a = MakeMemoryFile(1);
  Bytes x = MakeMemoryFile(2);
  PutName(a, 1, 2, 1, "harp two");
  PutName(x, 2, 5, 3, "Harp");
  TestProgram::WriteFile(scratch.Dir() / "A.tm", a);
  std::filesystem::create_directories(scratch.Dir() / "sub" / "deep");
  TestProgram::WriteFile(scratch.Dir() / "sub" / "deep" / "X.tm", x);
  TestProgram::WriteSetup(scratch.Dir() / "T.SET", {"A.tm"});

  TmuxSession tmux(TmuxOptions{.workingDirectory = scratch.Dir()});
  ASSERT_NO_FATAL_FAILURE(StartAtEditScreen(tmux, "T", "MEMO: 1 of 1 (A.tm)"));

  tmux.SendKeys({"F7"});
  ASSERT_TRUE(tmux.WaitForText("Find in all files (name, or = for this sound):")) << tmux.Dump();
  Answer(tmux, "harp", "Names holding \"harp\": 2 in 2 files");
  EXPECT_NE(tmux.Row(4).find("   1 A.tm           1 02 1  harp two"), std::string::npos)
      << tmux.Dump();
  EXPECT_NE(tmux.Row(5).find("     sub/deep/X.tm  2 05 3  Harp"), std::string::npos) << tmux.Dump();

  tmux.SendKeys({"Down", "Enter"});
  Answer(tmux, "", "MEMO: 2 of 2 (sub/deep/X.tm)");
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.Row(2).find("USER 2") != std::string::npos && tmux.CellAt(8, 8).bg == 4 &&
           tmux.CellAt(6, 53).bg == 4;  // bank 5, sound 3
  })) << tmux.Dump();
  EXPECT_NE(tmux.Row(6).find("Harp"), std::string::npos) << tmux.Dump();

  ASSERT_NO_FATAL_FAILURE(LeaveEditScreenAndProgram(tmux));
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "A.tm"), a);
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "sub" / "deep" / "X.tm"), x);
}

}  // namespace
}  // namespace velmorant
