// The real program's life on a real terminal: a window of 80 x 24, no terminal at all or one
// that cannot place the cursor, being stopped and continued, and every signal that ends a
// process; each time the terminal is given back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal_studio.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
