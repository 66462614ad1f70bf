// The program in a real terminal: the main menu's text and colours, keys through the menu
// field, the exit text, the terminal given back on every way out, small and large windows, and
// every byte drawn as a glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp850.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

const std::string kBar = "\u2502";  // │

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", utc.tm_mday, utc.tm_mon + 1,
                utc.tm_year + 1900);
  return text;
}

// Whether the terminal is in its normal line mode with echo, as stty reports it. The marker
// is typed in two pieces, so only the command's output holds it whole.
void ExpectNormalTerminalMode(TmuxSession& tmux) {
  tmux.Run(
      "clear; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e isig -e opost "
      "-e icrnl | sort | tr '\\n' ' '; echo '<st''ty>'");
  std::string report;
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      if (line.find("<stty>") != std::string::npos) {
        report = line;
        return true;
      }
    }
    return false;
  })) << tmux.Dump();
  EXPECT_EQ(report, "echo icanon icrnl isig opost <stty>") << tmux.Dump();
}

TEST(ShellEndToEnd, MainMenuTextAndColours) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  const std::vector<std::string> frameRow = {kBar + std::string(78, ' ') + kBar};
  std::string rule = "\u251c";
  for (int i = 0; i < 78; ++i) rule += "\u2500";
  rule += "\u2524";
  const auto lines = tmux.Capture();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], " Velmorant 1.0" + std::string(28, ' ') + kBar + "    Main Menue    " + kBar +
                          "  Date:" + Today());
  auto menuRow = [&](const std::string& text) {
    std::string row = kBar + std::string(28, ' ') + text;
    return row + std::string(78 - 28 - text.size(), ' ') + kBar;
  };
  EXPECT_EQ(lines[4], menuRow("1 - Memo load"));
  EXPECT_EQ(lines[6], menuRow("2 - Memo edit"));
  EXPECT_EQ(lines[8], menuRow("3 - Load Setup"));
  EXPECT_EQ(lines[10], menuRow("4 - Save Setup"));
  EXPECT_EQ(lines[13], menuRow("Ihre Wahl:  "));
  for (int row : {2, 3, 4, 6, 8, 10, 12, 13, 15, 16, 17, 18, 19, 21}) {
    EXPECT_EQ(lines[static_cast<std::size_t>(row - 1)], frameRow[0]) << "row " << row;
  }
  EXPECT_EQ(lines[19], rule);
  EXPECT_EQ(lines[21], " ESC=End  F1/?=Help");
  EXPECT_EQ(lines[22], "");
  EXPECT_EQ(lines[23], "");
  EXPECT_EQ(lines[24], "");

  const auto cells = tmux.CaptureCells();
  auto cell = [&](int row, int column) {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  };
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(cell(1, c).fg, 0) << "title, column " << c;
    EXPECT_EQ(cell(1, c).bg, 7) << "title, column " << c;
    EXPECT_EQ(cell(22, c).fg, 0) << "key help, column " << c;
    EXPECT_EQ(cell(22, c).bg, 7) << "key help, column " << c;
    EXPECT_EQ(cell(23, c).bg, 0) << "row 23, column " << c;
  }
  EXPECT_EQ(cell(5, 30), (TerminalCell{"1", 7, 0, false}));
  EXPECT_EQ(cell(2, 1), (TerminalCell{kBar, 7, 0, false}));
  EXPECT_EQ(cell(20, 80), (TerminalCell{"\u2524", 7, 0, false}));
  // The one-character field with its cursor mark: 7 on 4 (overwrite).
  EXPECT_EQ(cell(14, 40), (TerminalCell{" ", 7, 4, false}));
  EXPECT_EQ(cell(14, 39), (TerminalCell{":", 7, 0, false}));
  EXPECT_EQ(cell(14, 41), (TerminalCell{" ", 7, 0, false}));
  // No terminal cursor outside line input.
  EXPECT_FALSE(tmux.Cursor().visible);
}

// A locale without UTF-8 in the environment: the console takes C.UTF-8 for its characters, so
// the frame still shows its box characters.
TEST(ShellEndToEnd, LocaleWithoutUtf8StillDrawsTheFrame) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux({.environment = {"LANG=C", "LC_ALL=C"}});
  tmux.Run("locale | grep LC_CTYPE");
  ASSERT_TRUE(tmux.WaitForText("LC_CTYPE=\"C\"")) << tmux.Dump();
  StartAtMenu(tmux);
  EXPECT_EQ(tmux.Row(2), kBar + std::string(78, ' ') + kBar) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(20, 1).glyph, "\u251c");
  EXPECT_EQ(tmux.CellAt(1, 43).glyph, kBar);
}

TEST(ShellEndToEnd, FunctionKeyAndPageDownPassThroughMenuField) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:7")) << tmux.Dump();
  // F3 ends the field with the choice 7, which no function has: the menu is drawn again. (F1
  // is the help key.)
  tmux.SendKeys({"F3"});
  ASSERT_TRUE(tmux.WaitUntil([](const std::vector<std::string>& lines) {
    return lines[13].find("Ihre Wahl:  ") != std::string::npos;
  })) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(14, 40), (TerminalCell{" ", 7, 4, false}));
  EXPECT_EQ(tmux.Row(1).find("Main Menue") != std::string::npos, true);

  // 2 and Page Down opens the edit screen; Escape there comes back to the menu.
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:2")) << tmux.Dump();
  tmux.SendKeys({"PageDown"});
  ASSERT_TRUE(tmux.WaitUntil([](const std::vector<std::string>& lines) {
    return lines[0].find("Edit") != std::string::npos ||
           lines[13].find("Ihre Wahl:  ") != std::string::npos;
  })) << tmux.Dump();
  if (tmux.Row(1).find("Edit") != std::string::npos) {
    tmux.SendKeys({"Escape"});
  }
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:  ")) << tmux.Dump();
  EXPECT_NE(tmux.Row(1).find("Main Menue"), std::string::npos) << tmux.Dump();
  // The program is still running and answers keys; a typed § is code-page-850 byte 245, drawn
  // as §.
  tmux.Type("\u00a7");
  EXPECT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:\u00a7")) << tmux.Dump();
}

TEST(ShellEndToEnd, EscapeLeavesGoodbyeAndTheTerminalInItsNormalMode) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitUntil([](const std::vector<std::string>& lines) {
    const auto goodbye = std::find(lines.begin(), lines.end(), "Goodbye...");
    return goodbye != lines.end() && goodbye + 1 != lines.end() && goodbye[1] == "$";
  })) << tmux.Dump();
  // The program ran on the alternate screen: the shell's earlier output (the command that
  // started it) is still there, "Goodbye..." the line after it, then the prompt.
  const auto lines = tmux.Capture();
  ASSERT_EQ(lines[0].rfind("$ sh -c", 0), 0u) << tmux.Dump();
  const auto goodbye = std::find(lines.begin(), lines.end(), "Goodbye...");
  ASSERT_NE(goodbye, lines.end()) << tmux.Dump();
  const auto row = static_cast<std::size_t>(goodbye - lines.begin());
  EXPECT_NE(lines[row - 1], "") << "right after the earlier output";
  ASSERT_EQ(lines[row + 1], "$");
  for (std::size_t r = row + 2; r < lines.size(); ++r) EXPECT_EQ(lines[r], "") << "row " << r + 1;
  EXPECT_TRUE(tmux.Cursor().visible);
  EXPECT_EQ(tmux.CellAt(static_cast<int>(row) + 1, 1), (TerminalCell{"G", -1, -1, false}));
  ExpectNormalTerminalMode(tmux);
}

TEST(ShellEndToEnd, EscapeAfterTypingAChoiceEndsWithoutRunningIt) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  tmux.Type("3");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:3")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForRowText(3, "Goodbye...")) << tmux.Dump();
}

// Ctrl-C is a key the program has no use for; Alt with a letter arrives as an Escape and the
// letter at once, which is one extended key and not the Escape that ends the program.
TEST(ShellEndToEnd, CtrlCAndAltLetterDoNotLeaveTheMenu) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  tmux.SendKeys({"C-c", "M-x"});
  tmux.Type("4");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:4")) << tmux.Dump();
  EXPECT_FALSE(tmux.WaitForProgramEnd(std::chrono::milliseconds(200)));
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

TEST(ShellEndToEnd, SignalsRestoreTheTerminal) {
  VELMORANT_REQUIRE_TMUX();
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS}) {
    SCOPED_TRACE("signal " + std::to_string(signalNumber));
    TmuxSession tmux;
    StartAtMenu(tmux);
    ASSERT_TRUE(tmux.Signal(signalNumber));
    ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
    // Out of the program's screen and back at the shell, with the cursor shown.
    ASSERT_TRUE(tmux.WaitUntil([](const std::vector<std::string>& lines) {
      for (const auto& l : lines) {
        if (l.find("Ihre Wahl") != std::string::npos) return false;
      }
      return !lines.empty() && lines[0].rfind("$ ", 0) == 0;
    })) << tmux.Dump();
    EXPECT_TRUE(tmux.Cursor().visible);
    ExpectNormalTerminalMode(tmux);
  }
}

TEST(ShellEndToEnd, SmallWindowShowsNoticeUntilLargeEnough) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  tmux.Resize(70, 20);
  ASSERT_TRUE(tmux.WaitForText("at least 80 x 25")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("Now: 70 x 20")) << tmux.Dump();
  tmux.Type("9");  // dropped while the notice shows
  tmux.Resize(80, 24);
  ASSERT_TRUE(tmux.WaitForText("Now: 80 x 24")) << tmux.Dump();
  tmux.Resize(100, 30);
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  // The screen stands at the top left of the larger window; the rest stays empty.
  const auto lines = tmux.Capture();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_NE(lines[0].find("Main Menue"), std::string::npos);
  EXPECT_EQ(lines[13].find("Ihre Wahl:  "), 28u + kBar.size());
  EXPECT_EQ(lines[21], " ESC=End  F1/?=Help");
  for (std::size_t r = 25; r < 30; ++r) EXPECT_EQ(lines[r], "") << "row " << r + 1;
  EXPECT_EQ(tmux.CellAt(1, 80).bg, 7);
  EXPECT_NE(tmux.CellAt(1, 81).bg, 7);
  // The key typed during the notice did not reach the field; keys work again.
  EXPECT_EQ(tmux.CellAt(14, 40).glyph, " ");
  tmux.Type("6");
  EXPECT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:6")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

// The glyph sheet tool draws every byte; a control byte that reached the terminal would ring,
// move the cursor or start an escape sequence, and the rows below would not read as expected.
TEST(ShellEndToEnd, EveryByteShowsAsItsGlyphAndEveryColourPair) {
  VELMORANT_REQUIRE_TMUX();
  const std::filesystem::path tool =
      std::filesystem::path(VELMORANT_BUILD_DIR) / "term_glyph_sheet";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "term_glyph_sheet is not built";
  TmuxSession tmux;
  tmux.StartProgram(tool.string());
  ASSERT_TRUE(tmux.WaitForRowText(9, "end of bytes")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const auto cells = tmux.CaptureCells();
  for (int b = 0; b < 256; ++b) {
    const TerminalCell& cell =
        cells[static_cast<std::size_t>(b / 32)][static_cast<std::size_t>(b % 32)];
    EXPECT_EQ(cell.glyph, Cp850ToUtf8(std::string(1, static_cast<char>(b)))) << "byte " << b;
    EXPECT_EQ(cell.fg, 7) << "byte " << b;
    EXPECT_EQ(cell.bg, 0) << "byte " << b;
  }
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(cells[static_cast<std::size_t>(row)][32].glyph, " ") << "row " << row + 1;
  }
  EXPECT_EQ(tmux.Row(9), "end of bytes");
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      EXPECT_EQ(cells[static_cast<std::size_t>(9 + bg)][static_cast<std::size_t>(2 * fg)],
                (TerminalCell{"X", fg, bg, false}))
          << "fg " << fg << " bg " << bg;
    }
  }
  EXPECT_EQ(cells[24][79], (TerminalCell{"E", 14, 1, false}));
  tmux.Type("q");
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

}  // namespace
}  // namespace velmorant
