// The lists in the real program and a real terminal: F4 lists the sounds of equal data of two
// memory files, End, Home and Enter work through the terminal's keys, Escape gives the edit
// screen back; the files stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "store/memory_file.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

TEST(ListsEndToEnd, F4ListsEqualDataAndEndHomeEnterWorkThroughTheTerminal) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  Bytes a = MakeMemoryFile(1);
  Bytes b = MakeMemoryFile(2);
  // B.tm's 2 05 3 and 2 16 8 hold the data of A.tm's 1 01 1 under names of their own.
  for (const auto& [user, bank, sound] : {std::tuple{2, 5, 3}, std::tuple{2, 16, 8}}) {
    const auto from = a.begin() + (RecordPosition(1, 1, 1) - 1);
    const auto to = b.begin() + (RecordPosition(user, bank, sound) - 1);
    std::copy(from + kNameLength, from + kRecordLength, to + kNameLength);
  }
  TestProgram::WriteFile(scratch.Dir() / "A.tm", a);
  TestProgram::WriteFile(scratch.Dir() / "B.tm", b);
  TestProgram::WriteSetup(scratch.Dir() / "T.SET", {"A.tm", "B.tm"});

  TmuxSession tmux(TmuxOptions{.workingDirectory = scratch.Dir()});
  ASSERT_NO_FATAL_FAILURE(StartAtEditScreen(tmux, "T", "MEMO: 2 of 2 (B.tm)"));

  tmux.SendKeys({"F4"});
  ASSERT_TRUE(tmux.WaitForText("Sounds of equal data in 2 memos: 1 group, 3 sounds"))
      << tmux.Dump();
  EXPECT_NE(tmux.Row(4).find("   1 A.tm           1 01 1"), std::string::npos) << tmux.Dump();
  EXPECT_NE(tmux.Row(5).find("   2 B.tm           2 05 3"), std::string::npos) << tmux.Dump();
  EXPECT_NE(tmux.Row(6).find("   2 B.tm           2 16 8"), std::string::npos) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(4, 3).bg, 4) << "the first line selected";

  tmux.SendKeys({"End"});
  ASSERT_TRUE(tmux.WaitForText("Line 3 of 3")) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(6, 3).bg, 4);
  tmux.SendKeys({"Home"});
  ASSERT_TRUE(tmux.WaitForText("Line 1 of 3")) << tmux.Dump();
  tmux.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("MEMO: 2 of 2 (B.tm)")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.Row(2).find("USER 2") != std::string::npos && tmux.CellAt(8, 8).bg == 4 &&
           tmux.CellAt(6, 53).bg == 4;  // bank 5, sound 3
  })) << tmux.Dump();

  // Escape in the list leaves the cursor where it was.
  tmux.SendKeys({"F4"});
  ASSERT_TRUE(tmux.WaitForText("Line 1 of 3")) << tmux.Dump();
  tmux.SendKeys({"Down", "Down", "Escape"});
  ASSERT_TRUE(tmux.WaitForText("MEMO: 2 of 2 (B.tm)")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(6, 53).bg, 4) << tmux.Dump();

  ASSERT_NO_FATAL_FAILURE(LeaveEditScreenAndProgram(tmux));
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "A.tm"), a);
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "B.tm"), b);
}

}  // namespace
}  // namespace velmorant
