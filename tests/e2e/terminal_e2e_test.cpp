// The real program on a real terminal as Linux users meet it, its keys and screens: bytes of a
// Latin-1 keyboard and broken UTF-8, pasted text, a slow link's escape sequences, the forms of
// Alt and of modified function keys, and a terminal without colours.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/terminal_studio.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Latin-1 keyboard's letters and broken UTF-8 in a name field: each byte is a letter (or
// nothing), Enter still stores the name and Escape still cancels; § of a Latin-1 keyboard
// stores bookmark 3.
TEST(TerminalEndToEnd, BrokenBytesAreLettersAndNeverHoldBackTheNextKey) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir()});
  StartInEditScreen(tmux);
  const Bytes before = studio.Memory();
  const long long bankName = testing::KnownBankNamePosition(1, 1);

  tmux.SendKeys({"Enter"});
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.SendBytes("\xe4\xa7\xc2x\xff\x80\xf5\r");
  ASSERT_TRUE(tmux.WaitForText("\u00e4\u00a7\u00c2x\u00ff\u00f5")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const std::string stored = "\x84\xf5\xb6x\x98\xe4" + Slice(before, bankName + 6, 10);
  EXPECT_EQ(Slice(studio.Memory(), bankName, 16), stored);

  // Escape right after a lone lead byte cancels the field: the name stays as stored.
  tmux.SendKeys({"Enter"});
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.SendBytes("\xc3");
  tmux.SendBytes("\x1b");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(Slice(studio.Memory(), bankName, 16), stored);

  // § from a Latin-1 keyboard on sound 3 stores bookmark 3; the setup saved shows it.
  tmux.SendKeys({"Down", "Down"});
  tmux.SendBytes("\xa7");
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "4", "File (E=End):?");
  Answer(tmux, "OUT", "Ihre Wahl:");
  std::string expected = " 1 \r\nA.tm\r\n";
  for (int i = 0; i < 8; ++i) expected += " 0 \r\n";
  expected += " 1 \r\n 1 \r\n 1 \r\n 3 \r\n";
  for (int i = 12; i < 36; ++i) expected += " 0 \r\n";
  EXPECT_EQ(TestProgram::ReadText(studio.Dir() / "OUT.SET"), expected);
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

// A paste into a name field is typed into it, line ends and all, and the field goes on until
// Enter; pasted on the edit screen or into a prompt, text does nothing at all.
TEST(TerminalEndToEnd, APasteIsTextInAFieldAndNothingElsewhere) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir()});
  StartInEditScreen(tmux);
  const Bytes before = studio.Memory();

  // On the edit screen: Enter, 4 (insert), P (print), L (lock), U (user) are only text here.
  const auto screen = tmux.Capture();
  tmux.Paste("\r4\rP\nL\r\nU3\r6\r");
  ASSERT_TRUE(tmux.WaitForQuiet(300ms)) << tmux.Dump();
  EXPECT_EQ(tmux.Capture(), screen) << tmux.Dump();
  EXPECT_EQ(studio.Memory(), before);

  // Name Sound: the paste is typed, without its line ends, and the field stays open.
  tmux.SendKeys({"Enter"});
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.Paste("NEW\nNAME\r\n1\t4\n");
  ASSERT_TRUE(tmux.WaitForRowText(4, "NEWNAME14")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet(300ms)) << tmux.Dump();
  EXPECT_EQ(studio.Memory(), before) << "the paste ended the field";
  tmux.Type("!");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const long long record = testing::KnownRecordPosition(1, 1, 1);
  EXPECT_EQ(Slice(studio.Memory(), record, 16), "NEWNAME14!" + SoundNameFor(1, 1, 1, 1).substr(10));
  EXPECT_EQ(Slice(studio.Memory(), record + 16, kRecordLength - 16),
            Slice(before, record + 16, kRecordLength - 16));

  // A prompt takes a pasted name as typed text, and the paste's line end does not end it.
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "3", "File (E=End):?");
  tmux.Paste("S\r");
  ASSERT_TRUE(tmux.WaitForQuiet(300ms)) << tmux.Dump();
  EXPECT_EQ(tmux.Row(6), "File (E=End):? S") << tmux.Dump();
  EXPECT_EQ(tmux.Row(7), "") << tmux.Dump();
  tmux.SendKeys({"BSpace"});
  Answer(tmux, "E", "Ihre Wahl:");

  // The menu's field takes the paste as typed text and is not ended by it.
  tmux.Paste("3\r");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:3")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet(300ms)) << tmux.Dump();
  EXPECT_NE(tmux.Row(1).find("Main Menue"), std::string::npos) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  ExpectTerminalGivenBack(tmux, 0);
}

// An arrow key whose bytes arrive 300 ms apart: with ESCDELAY=1000 it is Down (which ends the
// menu's field with choice 2: the edit screen), without it Escape (which ends the program).
TEST(TerminalEndToEnd, EscapeDelayFromEscdelay) {
  VELMORANT_REQUIRE_TMUX();
  for (const bool slowLink : {true, false}) {
    SCOPED_TRACE(slowLink ? "ESCDELAY=1000" : "no ESCDELAY");
    TmuxOptions options;
    if (slowLink) options.environment = {"ESCDELAY=1000"};
    TmuxSession tmux(options);
    StartAtMenu(tmux);
    tmux.Type("2");
    ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:2")) << tmux.Dump();
    tmux.SendBytes("\x1b");
    std::this_thread::sleep_for(300ms);
    tmux.SendBytes("OB");
    if (slowLink) {
      ASSERT_TRUE(tmux.WaitForText("MEMO: 0 of 0")) << tmux.Dump();
      EXPECT_FALSE(tmux.WaitForProgramEnd(200ms));
      tmux.SendKeys({"Escape"});
      ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
      tmux.SendKeys({"Escape"});
    }
    ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
    EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  }
}

// Alt+digit stores a bookmark in each form terminals send it: Escape with the digit (what tmux
// and most emulators send for Alt), xterm's modifyOtherKeys and the CSI u form. The digit then
// goes back to the place.
TEST(TerminalEndToEnd, AltDigitsStoreBookmarksInEveryForm) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir()});
  StartInEditScreen(tmux);
  const auto currentSound = [&](int sound) {
    return tmux.WaitUntil([&, sound](const std::vector<std::string>&) {
      for (int s = 1; s <= 8; ++s) {
        if ((tmux.CellAt(3 + s, 53).bg == 4) != (s == sound)) return false;
      }
      return true;
    });
  };
  const struct {
    const char* form;
    char digit;
    int sound;
  } cases[] = {{"\x1b"
                "3",
                '3', 2},
               {"\x1b[27;3;55~", '7', 3},
               {"\x1b[57;3u", '9', 4}};
  for (const auto& c : cases) {
    tmux.SendKeys({"Down"});
    ASSERT_TRUE(currentSound(c.sound)) << tmux.Dump();
    tmux.SendBytes(c.form);
    ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  }
  tmux.SendKeys({"Down", "Down"});
  ASSERT_TRUE(currentSound(6)) << tmux.Dump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form + 1);
    tmux.Type(std::string(1, c.digit));
    EXPECT_TRUE(currentSound(c.sound)) << tmux.Dump();
  }
  EXPECT_NE(tmux.Row(1).find("Edit"), std::string::npos) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

// Function keys with a modifier in the SS3 form (Shift-F1 as ESC O 2 P) and rxvt's keys ending
// in $ (Shift-Home) have no use on the edit screen: nothing happens, and none of their letters
// is typed into a name field either (where Shift-Home is Home).
TEST(TerminalEndToEnd, ModifiedFunctionKeysLeakNoLetter) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir()});
  StartInEditScreen(tmux);
  const Bytes before = studio.Memory();
  const std::string keys = "\x1bO2P\x1bO5S\x1bO2Q\x1b[7$";
  const auto screen = tmux.Capture();
  tmux.SendBytes(keys);
  ASSERT_TRUE(tmux.WaitForQuiet(300ms)) << tmux.Dump();
  EXPECT_EQ(tmux.Capture(), screen) << tmux.Dump();
  // In the Name Sound field: the keys, then a letter typed and Enter.
  tmux.SendKeys({"Enter"});
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.CellAt(4, 54).bg == 1;  // the name field is open
  })) << tmux.Dump();
  tmux.SendBytes(keys);
  tmux.Type("Z");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const std::string name = Slice(studio.Memory(), RecordPosition(1, 1, 1), 16);
  EXPECT_EQ(name, "Z" + Slice(before, RecordPosition(1, 1, 1) + 1, 15)) << name;
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

// With NO_COLOR the program sends no colour at all; the current bank and sound, the buffer's
// origin, a name field and its cursor stand out by reverse video, bold and underline.
TEST(TerminalEndToEnd, NoColorSendsNoColourAndKeepsWhatTheColoursTell) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir(), .environment = {"NO_COLOR=1"}});
  StartInEditScreen(tmux);
  for (const auto& row : tmux.CaptureCells()) {
    for (const TerminalCell& cell : row) {
      ASSERT_EQ(cell.fg, -1) << cell << tmux.Dump();
      ASSERT_EQ(cell.bg, -1) << cell << tmux.Dump();
    }
  }
  EXPECT_TRUE(tmux.CellAt(4, 53).bold) << "the current sound";
  EXPECT_TRUE(tmux.CellAt(4, 8).bold) << "the current bank";
  EXPECT_FALSE(tmux.CellAt(5, 53).bold);
  // By the attributes tmux got: the current bank and sound reverse and bold, each once.
  const auto count = [](const std::string& row, const std::string& sgr) {
    std::size_t n = 0;
    for (auto at = row.find(sgr); at != std::string::npos; at = row.find(sgr, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(tmux.EscapedRow(4), "\033[1;7m"), 2u) << tmux.EscapedRow(4);
  EXPECT_EQ(count(tmux.EscapedRow(5), "\033["), 0u) << tmux.EscapedRow(5);
  // Copied, then moved on: the buffer's origin bold and underlined.
  tmux.SendKeys({"Enter"});
  tmux.Type("3");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_NE(tmux.EscapedRow(4).find("\033[1;4m 1 "), std::string::npos) << tmux.EscapedRow(4);
  // A name field reverse, its cursor bold over the first letter, underlined too when inserting.
  tmux.SendKeys({"Enter"});
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_NE(tmux.EscapedRow(5).find("\033[1mS\033[0;7m"), std::string::npos) << tmux.EscapedRow(5);
  tmux.SendKeys({"IC"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_NE(tmux.EscapedRow(5).find("\033[1;4mS\033[0;7m"), std::string::npos)
      << tmux.EscapedRow(5);
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

// A paste into a name field lasts until its end marker whatever happens in between: a resize
// of the window, the program continued (SIGCONT), a line end inside. Nothing of it runs as a
// key, and the field stays open.
TEST(TerminalEndToEnd, APasteLastsThroughAResizeAndAContinue) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir()});
  StartInEditScreen(tmux);
  const Bytes before = studio.Memory();
  tmux.SendKeys({"Enter"});
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.CellAt(4, 54).bg == 1;  // the name field is open
  })) << tmux.Dump();
  tmux.SendBytes("\x1b[200~AB");
  std::this_thread::sleep_for(100ms);
  tmux.Resize(90, 30);
  std::this_thread::sleep_for(200ms);
  tmux.SendBytes("\rCD");
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(tmux.Signal(SIGCONT));
  std::this_thread::sleep_for(200ms);
  tmux.SendBytes("\rEF\x1b[201~");
  ASSERT_TRUE(tmux.WaitForRowText(4, "ABCDEF")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet(300ms)) << tmux.Dump();
  EXPECT_EQ(studio.Memory(), before) << "a line end of the paste ended the field";
  tmux.Resize(80, 25);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(Slice(studio.Memory(), RecordPosition(1, 1, 1), 6), "ABCDEF");
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

}  // namespace
}  // namespace velmorant
