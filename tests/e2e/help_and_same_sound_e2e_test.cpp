// F1 (help) and F3 (find the same sound) in the real program and a real terminal: two memory
// files loaded through a setup, the help opened and closed over the edit screen, and a copy of
// a sound's data under another name found by F3; the files stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

// A.tm and B.tm (seeds 1 and 2) and T.SET listing both; B.tm's user 2, bank 5, sound 3 holds
// the data of its user 1, bank 1, sound 1 under the name "Twin".
struct TwoMemos {
  TestProgram scratch;
  Bytes a = MakeMemoryFile(1);
  Bytes b = MakeMemoryFile(2);

  TwoMemos() {
    const auto from = b.begin() + (testing::KnownRecordPosition(1, 1, 1) - 1);
    const auto to = b.begin() + (testing::KnownRecordPosition(2, 5, 3) - 1);
    std::copy(from, from + kRecordLength, to);
    const std::string twin = "Twin            ";
    std::copy(twin.begin(), twin.end(), to);
    TestProgram::WriteFile(scratch.Dir() / "A.tm", a);
    TestProgram::WriteFile(scratch.Dir() / "B.tm", b);
    TestProgram::WriteSetup(scratch.Dir() / "T.SET", {"A.tm", "B.tm"});
  }

  // Starts the program and loads the setup: the edit screen on memo 2, user 1, bank 1, sound 1.
  void Open(TmuxSession& tmux) {
    ASSERT_NO_FATAL_FAILURE(StartAtEditScreen(tmux, "T", "MEMO: 2 of 2 (B.tm)"));
  }

  void Leave(TmuxSession& tmux) {
    ASSERT_NO_FATAL_FAILURE(LeaveEditScreenAndProgram(tmux));
    EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "A.tm"), a);
    EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "B.tm"), b);
  }
};

TEST(HelpEndToEnd, F1ShowsTheKeysAndAnyKeyGivesTheEditScreenBack) {
  VELMORANT_REQUIRE_TMUX();
  TwoMemos memos;
  TmuxSession tmux(TmuxOptions{.workingDirectory = memos.scratch.Dir()});
  memos.Open(tmux);
  tmux.SendKeys({"Down", "PageDown"});
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.CellAt(5, 53).bg == 4 && tmux.CellAt(5, 8).bg == 4;  // bank 2, sound 2
  })) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const auto editScreen = tmux.CaptureCells();

  for (const char* closer : {"Escape", "Enter", "x"}) {
    SCOPED_TRACE(closer);
    tmux.SendKeys({"F1"});
    ASSERT_TRUE(tmux.WaitForText("find the same sound")) << tmux.Dump();
    EXPECT_NE(tmux.Row(1).find("Help"), std::string::npos) << tmux.Dump();
    EXPECT_NE(tmux.Row(9).find("ALT+1-9    set bookmark 1-9"), std::string::npos) << tmux.Dump();
    EXPECT_NE(tmux.Row(10).find("! \" \u00a7 $ % & / ( )  set bookmark 1-9"), std::string::npos)
        << tmux.Dump();
    EXPECT_NE(tmux.Row(16).find("CTRL-Z"), std::string::npos) << tmux.Dump();
    EXPECT_EQ(tmux.CellAt(4, 3).fg, 7);
    EXPECT_EQ(tmux.CellAt(22, 2).bg, 7);
    if (std::string(closer) == "x")
      tmux.Type("x");
    else
      tmux.SendKeys({closer});
    ASSERT_TRUE(tmux.WaitForRowText(2, "MEMO: 2 of 2 (B.tm)")) << tmux.Dump();
    ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
    EXPECT_EQ(tmux.CaptureCells(), editScreen) << tmux.Dump();
  }
  memos.Leave(tmux);
}

TEST(SameSoundEndToEnd, F3FindsTheCopyUnderAnotherNameThenReportsNoFurtherOne) {
  VELMORANT_REQUIRE_TMUX();
  TwoMemos memos;
  TmuxSession tmux(TmuxOptions{.workingDirectory = memos.scratch.Dir()});
  memos.Open(tmux);

  tmux.SendKeys({"F3"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "F3 = next same sound")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_NE(tmux.Row(2).find("USER 2"), std::string::npos) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(8, 8).bg, 4) << tmux.Dump();   // bank 5
  EXPECT_EQ(tmux.CellAt(6, 53).bg, 4) << tmux.Dump();  // sound 3
  EXPECT_NE(tmux.Row(6).find("Twin"), std::string::npos) << tmux.Dump();

  tmux.SendKeys({"F3"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "No sound found !")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) { return tmux.Row(23).empty(); }))
      << "the message goes after its pause\n"
      << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(6, 53).bg, 4) << "the cursor stays on the copy\n" << tmux.Dump();
  memos.Leave(tmux);
}

}  // namespace
}  // namespace velmorant
