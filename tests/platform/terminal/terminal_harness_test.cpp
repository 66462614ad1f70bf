// The end-to-end harness itself: a shell in tmux, text and colours read back.
#include <gtest/gtest.h>

#include "support/tmux.h"

namespace velmorant {
namespace {

using testing::TerminalCell;
using testing::TmuxSession;

TEST(TerminalHarness, ParsesColoursOfEscapedCapture) {
  // Red on blue in ANSI numbers is the program's 4 on 1; 90-97 and 38;5;n are the bright and
  // indexed forms; a reset goes back to the defaults.
  const std::string text =
      "\x1b[31m\x1b[44mAB\x1b[0mC\n"
      "\x1b[1;93;100m\xe2\x94\x82\x1b[39;49m\xc3\xa4\n"
      "\x1b[38;5;12m\x1b[48;5;6mx\n";
  const auto cells = TmuxSession::ParseEscapedCapture(text, 4, 4);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0][0], (TerminalCell{"A", 4, 1, false}));
  EXPECT_EQ(cells[0][1], (TerminalCell{"B", 4, 1, false}));
  EXPECT_EQ(cells[0][2], (TerminalCell{"C", -1, -1, false}));
  EXPECT_EQ(cells[0][3], (TerminalCell{" ", -1, -1, false}));
  EXPECT_EQ(cells[1][0], (TerminalCell{"\xe2\x94\x82", 14, 8, true}));
  EXPECT_EQ(cells[1][1], (TerminalCell{"\xc3\xa4", -1, -1, true}));
  // Attributes carry over into the next line, as tmux writes them.
  EXPECT_EQ(cells[2][0], (TerminalCell{"x", 9, 3, true}));
  EXPECT_EQ(cells[3][0].glyph, " ");
}

TEST(TerminalHarness, ShellInPinnedEnvironment) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  tmux.Run("printf '%s|%s|%s\\n' \"$TERM\" \"$LANG\" \"$PWD\"; printf '\\033[34;41mX\\033[0m\\n'");
  const std::string expected = "tmux-256color|C.UTF-8|" + tmux.WorkingDirectory().string();
  ASSERT_TRUE(tmux.WaitForText(expected)) << tmux.Dump();
  int row = 0;
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>& lines) {
    for (int r = 1; r <= static_cast<int>(lines.size()); ++r) {
      if (lines[static_cast<std::size_t>(r - 1)] == "X") row = r;
    }
    return row > 0;
  })) << tmux.Dump();
  EXPECT_EQ(tmux.Capture().size(), 25u);
  EXPECT_EQ(tmux.CellAt(row, 1), (TerminalCell{"X", 1, 4, false}));
  tmux.Run("tput cols; tput lines");
  EXPECT_TRUE(tmux.WaitForText("80")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("25")) << tmux.Dump();
}

TEST(TerminalHarness, ProgramPidAndSignal) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  tmux.StartProgram("sleep", {"30"});
  ASSERT_TRUE(tmux.Signal(SIGTERM));
  EXPECT_GT(tmux.ProgramPid(), 0);
  EXPECT_TRUE(tmux.WaitForProgramEnd());
}

}  // namespace
}  // namespace velmorant
