// The real program on a real terminal as Linux users meet it: bytes of a Latin-1 keyboard and
// broken UTF-8, pasted text, a window of 80 x 24, a slow link's escape sequences, no terminal
// at all, being stopped and continued, and every signal that ends a process.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A working directory with one memory file, A.tm, and the setup S.SET that loads it.
struct Studio {
  TestProgram scratch;
  Studio() {
    TestProgram::WriteFile("A.tm", MakeMemoryFile(1));
    TestProgram::WriteFile("clear.snd", Bytes(kRecordLength, 0));
    std::string setup = " 1 \r\nA.tm\r\n";
    for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
    TestProgram::WriteText("S.SET", setup);
  }
  fs::path Dir() const { return scratch.Dir(); }
  Bytes Memory() const { return TestProgram::ReadFile(scratch.Dir() / "A.tm"); }
};

std::string Slice(const Bytes& file, long long position, std::size_t length) {
  const auto at = file.begin() + (position - 1);
  return std::string(at, at + static_cast<long>(length));
}

// The setup loaded and the edit screen open on memo 1, user 1, bank 1, sound 1.
void StartInEditScreen(TmuxSession& tmux) {
  StartAtMenu(tmux);
  Answer(tmux, "3", "File (E=End):?");
  Answer(tmux, "S", "Ihre Wahl:");
  Answer(tmux, "2", "MEMO: 1 of 1");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
}

// Runs a command line in the shell and returns what it wrote (both streams), through a file
// that appears only when the line has run. `$?` at its start is the status of the line before.
std::string ShellRun(TmuxSession& tmux, const std::string& commandLine) {
  const fs::path done = tmux.WorkingDirectory() / ".report.done";
  fs::remove(done);
  tmux.Run("{ " + commandLine + "; } >.report 2>&1; mv .report .report.done");
  for (int i = 0; i < 200 && !fs::exists(done); ++i) std::this_thread::sleep_for(25ms);
  if (!fs::exists(done)) return "(the command did not run)\n" + tmux.Dump();
  std::string out = TestProgram::ReadText(done);
  fs::remove(done);
  return out;
}

const std::string kLineMode =
    "stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e isig -e opost -e icrnl | sort | tr "
    "'\\n' ' '";

// Right after the program: its exit status, the terminal in line mode with echo, the cursor
// shown, and bracketed paste off (pasted text reaches the shell without markers).
void ExpectTerminalGivenBack(TmuxSession& tmux, int status) {
  EXPECT_EQ(ShellRun(tmux, "echo $?"), std::to_string(status) + "\n");
  EXPECT_EQ(ShellRun(tmux, kLineMode), "echo icanon icrnl isig opost ");
  EXPECT_TRUE(tmux.Cursor().visible);
  tmux.Run("clear");
  ASSERT_TRUE(tmux.WaitForRowText(1, "$")) << tmux.Dump();
  tmux.Paste("echo pasted''text");
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitForRowText(2, "pastedtext")) << "bracketed paste still on\n" << tmux.Dump();
}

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

// 80 x 24, the default of most terminal emulators: the notice says how to go on, and Escape
// quits with the terminal given back.
TEST(TerminalEndToEnd, EscapeQuitsTheSmallWindowNotice) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux(TmuxOptions{.rows = 24});
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForText("Please enlarge the window, or press Escape to quit."))
      << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("Now: 80 x 24")) << tmux.Dump();
  tmux.Type("1");
  tmux.SendKeys({"Enter", "Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  ExpectTerminalGivenBack(tmux, 0);
}

// Made too small in the middle of a prompt and large again, the program goes on where the user
// was: the typed entry is still there and Enter takes it.
TEST(TerminalEndToEnd, EnlargedAgainTheProgramGoesOnWhereItWas) {
  VELMORANT_REQUIRE_TMUX();
  Studio studio;
  TmuxSession tmux(TmuxOptions{.workingDirectory = studio.Dir()});
  StartAtMenu(tmux);
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForText(":? 1")) << tmux.Dump();
  tmux.Resize(80, 24);
  ASSERT_TRUE(tmux.WaitForText("press Escape to quit")) << tmux.Dump();
  tmux.Type("9");  // dropped while the notice shows
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("Load into Memo No. (1-10, 0=End) :? 1")) << tmux.Dump();
  EXPECT_EQ(tmux.Row(1), "*** Load Memo ***") << tmux.Dump();
  Answer(tmux, "", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "A", "Ihre Wahl:");
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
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

// Without a terminal on standard input or output the program says so and ends with 1 before it
// makes a file or writes anything to standard output.
TEST(TerminalEndToEnd, NoStartWithoutATerminal) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  const std::string program = "'" + VelmorantBinary() + "'";
  for (const std::string& command : {program + " </dev/null", "echo x | " + program,
                                     program + " >out", program + " </dev/null >out"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(ShellRun(tmux, command + " 2>err; echo $?"), "1\n") << tmux.Dump();
    EXPECT_EQ(TestProgram::ReadText(tmux.WorkingDirectory() / "err"),
              "velmorant: standard input and output must be a terminal\n");
    if (fs::exists(tmux.WorkingDirectory() / "out")) {
      EXPECT_EQ(fs::file_size(tmux.WorkingDirectory() / "out"), 0u);
    }
    EXPECT_FALSE(fs::exists(tmux.WorkingDirectory() / "clear.snd"));
  }
}

// Stopped from outside (SIGSTOP cannot be caught; SIGTSTP gives the terminal back first), then
// continued with fg after the shell put the terminal into line mode: the program sets its own
// mode again and paints the whole screen.
TEST(TerminalEndToEnd, StoppedAndContinuedTheProgramTakesTheTerminalAgain) {
  VELMORANT_REQUIRE_TMUX();
  for (const int signalNumber : {SIGSTOP, SIGTSTP}) {
    SCOPED_TRACE(signalNumber == SIGSTOP ? "SIGSTOP" : "SIGTSTP");
    TmuxSession tmux;
    StartAtMenu(tmux);
    ASSERT_TRUE(tmux.Signal(signalNumber));
    ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Dump();
    if (signalNumber == SIGTSTP) {
      // Given back before the stop: the shell's own screen, in line mode.
      EXPECT_FALSE(tmux.WaitForText("Ihre Wahl", 100ms)) << tmux.Dump();
      EXPECT_EQ(ShellRun(tmux, kLineMode), "echo icanon icrnl isig opost ");
    }
    // Line mode as the shell sets it (this shell leaves the program's raw mode behind, so the
    // line is ended by a line feed).
    tmux.Type("stty sane; clear; echo 'line'' mode'");
    tmux.SendKeys({"C-j"});
    ASSERT_TRUE(tmux.WaitForText("line mode")) << tmux.Dump();
    tmux.Run("fg");
    ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
    ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
    const auto lines = tmux.Capture();
    EXPECT_NE(lines[0].find("Main Menue"), std::string::npos) << tmux.Dump();
    EXPECT_EQ(lines[21], " ESC=End  F1/?=Help") << tmux.Dump();
    for (const auto& line : lines) EXPECT_EQ(line.find("line mode"), std::string::npos);
    // Keys without Enter, and Escape, work again.
    tmux.Type("7");
    EXPECT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:7")) << tmux.Dump();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
    ExpectTerminalGivenBack(tmux, 0);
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

// Started as the terminal's first process nothing can stop it: SIGTSTP gives the terminal
// back, and the program takes it again at once, in its own mode, and paints the screen.
TEST(TerminalEndToEnd, AStopThatCannotHappenTakesTheTerminalBackAtOnce) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  tmux.StartProgram(VelmorantBinary(), {}, /*inPlaceOfShell=*/true);
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  ASSERT_TRUE(tmux.Signal(SIGTSTP));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  EXPECT_NE(tmux.Row(1).find("Main Menue"), std::string::npos) << tmux.Dump();
  // Keys without Enter work: the terminal is in the program's mode again.
  tmux.Type("7");
  EXPECT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:7")) << tmux.Dump();
  tmux.SendKeys({"BSpace", "Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

// A terminal that cannot place the cursor is refused with a message and status 1, and nothing
// of the screen is drawn.
TEST(TerminalEndToEnd, DumbTerminalIsRefused) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  tmux.Run("clear; TERM=dumb '" + VelmorantBinary() + "' 2>err; echo status=$?");
  ASSERT_TRUE(tmux.WaitForText("status=1")) << tmux.Dump();
  for (const auto& line : tmux.Capture()) EXPECT_EQ(line.find("Velmorant"), std::string::npos);
  EXPECT_EQ(TestProgram::ReadText(tmux.WorkingDirectory() / "err"),
            "velmorant: the terminal cannot place the cursor (TERM=dumb)\n");
  EXPECT_FALSE(fs::exists(tmux.WorkingDirectory() / "clear.snd"));
}

// Every signal whose default action ends a process: the terminal is given back, then the
// program ends as the signal would (the shell reports 128 + the signal's number).
class DeadlySignals : public ::testing::TestWithParam<int> {};
constexpr int kRealTime = 1000;  // kRealTime + n: SIGRTMIN + n, known only at run time

TEST_P(DeadlySignals, GiveTheTerminalBackAndEndAsTheSignalWould) {
  VELMORANT_REQUIRE_TMUX();
  const int signalNumber = GetParam() >= kRealTime ? SIGRTMIN + GetParam() - kRealTime : GetParam();
  TmuxSession tmux;
  tmux.Run("ulimit -c 0");  // the crash signals would leave a core file
  StartAtMenu(tmux);
  ASSERT_TRUE(tmux.Signal(signalNumber));
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitUntil([](const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
      if (l.find("Ihre Wahl") != std::string::npos) return false;
    }
    return true;
  })) << "still on the program's screen\n"
      << tmux.Dump();
  ExpectTerminalGivenBack(tmux, 128 + signalNumber);
}

INSTANTIATE_TEST_SUITE_P(Signals, DeadlySignals,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                                           SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT, SIGIO, SIGPIPE,
                                           SIGTERM, SIGSEGV, kRealTime, kRealTime + 3),
                         [](const ::testing::TestParamInfo<int>& p) {
                           if (p.param >= kRealTime)
                             return "RTMIN" + std::to_string(p.param - kRealTime);
                           const char* name = sigabbrev_np(p.param);
                           return name != nullptr ? std::string(name) : std::to_string(p.param);
                         });

}  // namespace
}  // namespace velmorant
