// The change journal on the real program in tmux:
//   - a swap across two files and one within a file, of two sounds or two whole banks, and a
//     whole bank inserted into another file, killed (SIGKILL, by strace) at each of its file
//     writes and flushes in turn until a run completes: after every kill the program is
//     started again, and both places are old or both are new, never one sound twice;
//   - a SIGTERM that arrives while a swap writes is held until the swap is written whole, and
//     then ends the program with the terminal given back;
//   - Ctrl-Z and Ctrl-Y typed on the terminal undo and redo, also after a restart.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether strace can trace a child here (it needs ptrace, which a container may not allow).
bool StraceWorks() {
  static const bool works =
      std::system("strace -qq -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
  return works;
}

#define REQUIRE_TMUX_AND_STRACE()                                             \
  do {                                                                        \
    VELMORANT_REQUIRE_TMUX();                                                 \
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace a program here"; \
  } while (false)

Bytes Record(const Bytes& file, int user, int bank, int sound) {
  auto at = file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1);
  return Bytes(at, at + kRecordLength);
}

// The working directory of the shell: A.tm and B.tm as memos 1 and 2 of the setup S.
struct Files {
  TestProgram scratch;
  fs::path dir = scratch.Dir();
  Bytes a = MakeMemoryFile(1), b = MakeMemoryFile(2);

  Files() {
    TestProgram::WriteFile(dir / "clear.snd", Bytes(kRecordLength, 0));
    std::string setup = " 2 \r\nA.tm\r\nB.tm\r\n";
    for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
    TestProgram::WriteText(dir / "S.SET", setup);
    Reset();
  }
  void Reset() const {
    TestProgram::WriteFile(dir / "A.tm", a);
    TestProgram::WriteFile(dir / "B.tm", b);
  }
  Bytes A() const { return TestProgram::ReadFile(dir / "A.tm"); }
  Bytes B() const { return TestProgram::ReadFile(dir / "B.tm"); }
};

TmuxSession Session(const Files& f) {
  TmuxOptions options;
  options.workingDirectory = f.dir;
  return TmuxSession(options);
}

// A swap of the records at user 1, bank 1, sound 1 of A.tm (the buffer's origin) and, across
// files, user 1, bank 1, sound 1 of B.tm, or, within the file, user 1, bank 1, sound 2 of A.tm;
// or on the whole-bank mark, of user 1, bank 1 of A.tm and user 1, bank 1 of B.tm or user 1,
// bank 2 of A.tm (each bank its name and eight records). With `insert` the buffer (from the
// first place) is inserted over the second place instead: "both new" is then the second place
// holding the first's bytes, the first being unchanged either way.
struct Layout {
  const char* label;
  bool acrossFiles;
  bool wholeBank = false;
  bool insert = false;
};

void PrintTo(const Layout& l, std::ostream* out) {
  *out << l.label;
}

struct SwapOutcome {
  bool bothOld = false;
  bool bothNew = false;
};

// A bank's name and its eight records.
Bytes BankBytes(const Bytes& file, int user, int bank) {
  auto name = file.begin() + (testing::KnownBankNamePosition(user, bank) - 1);
  Bytes bytes(name, name + 16);
  for (int sound = 1; sound <= 8; ++sound) {
    const Bytes record = Record(file, user, bank, sound);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

SwapOutcome Outcome(const Files& f, const Layout& l) {
  const Bytes a = f.A(), b = f.B();
  if (l.wholeBank) {
    const Bytes x0 = BankBytes(f.a, 1, 1);
    const Bytes y0 = l.acrossFiles ? BankBytes(f.b, 1, 1) : BankBytes(f.a, 1, 2);
    const Bytes x = BankBytes(a, 1, 1);
    const Bytes y = l.acrossFiles ? BankBytes(b, 1, 1) : BankBytes(a, 1, 2);
    if (l.insert) return {x == x0 && y == y0, x == x0 && y == x0};
    return {x == x0 && y == y0, x == y0 && y == x0};
  }
  const Bytes x0 = Record(f.a, 1, 1, 1);
  const Bytes y0 = l.acrossFiles ? Record(f.b, 1, 1, 1) : Record(f.a, 1, 1, 2);
  const Bytes x = Record(a, 1, 1, 1);
  const Bytes y = l.acrossFiles ? Record(b, 1, 1, 1) : Record(a, 1, 1, 2);
  return {x == x0 && y == y0, x == y0 && y == x0};
}

// From the main menu: the setup, the edit screen on A.tm, Copy Sound, the cursor to the other
// record, Swap Sound.
void TypeSwap(TmuxSession& tmux, const Layout& l) {
  Answer(tmux, "3", "File (E=End):?");
  Answer(tmux, "S", "Ihre Wahl:");
  Answer(tmux, "2", "MEMO:");
  if (!tmux.WaitForText("(A.tm)", 300ms)) tmux.Type("M");
  ASSERT_TRUE(tmux.WaitForText("(A.tm)")) << tmux.Dump();
  if (l.wholeBank) tmux.Type("B");
  tmux.SendKeys({"Enter"});
  tmux.Type("3");
  ASSERT_TRUE(tmux.WaitForRowText(21, l.wholeBank ? "Bank  Memo 1" : "Sound 1")) << tmux.Dump();
  if (l.acrossFiles) {
    tmux.Type("m");
    ASSERT_TRUE(tmux.WaitForText("(B.tm)")) << tmux.Dump();
  } else {
    tmux.SendKeys({l.wholeBank ? "PageDown" : "Down"});
  }
  tmux.SendKeys({"Enter"});
  tmux.Type(l.insert ? "4" : "5");
}

// The function as the journal names it.
std::string FunctionOf(const Layout& l) {
  return l.insert ? "Insert Sound" : "Swap Sound";
}

// Where the swapped-in name shows once the swap is done: the cursor's row of the sound list.
int CursorRow(const Layout& l) {
  return l.acrossFiles || l.wholeBank ? 4 : 5;
}

// After a program ended by SIGKILL the terminal is still raw: a line feed ends the command.
void SaneTerminal(TmuxSession& tmux) {
  tmux.Type("stty sane; clear");
  tmux.SendKeys({"C-j"});
  tmux.WaitForQuiet(200ms);
}

// The program started again: what the main menu's message line says, then Escape.
std::string StartAgain(TmuxSession& tmux) {
  tmux.StartProgram(VelmorantBinary());
  if (!tmux.WaitForRowText(14, "Ihre Wahl:")) return "(no main menu)\n" + tmux.Dump();
  tmux.WaitForQuiet(150ms);
  std::string message = tmux.Row(23);
  tmux.SendKeys({"Escape"});
  tmux.WaitForProgramEnd();
  return message;
}

struct KillCase {
  Layout layout;
  const char* call;  // the system call strace kills the program at: its Nth call, N = 1, 2, ...
};

void PrintTo(const KillCase& c, std::ostream* out) {
  *out << c.layout.label << " at " << c.call;
}

class KillMatrix : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillMatrix, BothRecordsOldOrBothNewAfterAKillAtEveryStep) {
  REQUIRE_TMUX_AND_STRACE();
  const KillCase& c = GetParam();
  Files f;
  TmuxSession tmux = Session(f);
  int recovered = 0;
  bool completed = false;
  // A bank swap makes 18 writes of records, a sound swap 2.
  for (int n = 1; n <= 40 && !completed; ++n) {
    SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(n));
    f.Reset();
    fs::remove_all(tmux.StateHome());
    tmux.StartProgram("strace",
                      {"-qq", "-o", "/dev/null", "-e", "trace=pwrite64,fdatasync", "-e",
                       std::string("inject=") + c.call + ":signal=KILL:when=" + std::to_string(n),
                       VelmorantBinary()});
    ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
    TypeSwap(tmux, c.layout);
    const std::string swappedIn = SoundNameFor(1, 1, 1, 1);
    bool killed = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (tmux.WaitForProgramEnd(50ms)) {
        killed = true;
        break;
      }
      if (tmux.Row(CursorRow(c.layout)).find(swappedIn) != std::string::npos) break;
    }
    if (!killed) {
      // The swap is written; the rest of the run (its end flushes the journal) may be killed.
      tmux.SendKeys({"Escape"});
      tmux.SendKeys({"Escape"});
      killed = !tmux.WaitForProgramEnd() || !tmux.WaitForText("Goodbye...", 500ms);
      completed = true;
    }
    if (killed) SaneTerminal(tmux);
    const std::string message = StartAgain(tmux);
    const SwapOutcome outcome = Outcome(f, c.layout);
    EXPECT_TRUE(outcome.bothOld || outcome.bothNew) << "one sound twice; the message: " << message;
    if (message.find("Interrupted change undone: " + FunctionOf(c.layout)) != std::string::npos) {
      ++recovered;
      EXPECT_TRUE(outcome.bothOld);
      EXPECT_EQ(StartAgain(tmux), "") << "undone once, not at every start";
    } else {
      EXPECT_EQ(message, "");
    }
    if (completed) {
      EXPECT_TRUE(outcome.bothNew) << "a swap that completed is kept";
    }
    std::printf("[kill] %s %s #%d: %s, %s%s\n", c.layout.label, c.call, n,
                killed ? "killed" : "not killed", outcome.bothNew ? "both new" : "both old",
                message.empty() ? "" : (", \"" + message.substr(0, 60) + "\"").c_str());
  }
  EXPECT_TRUE(completed) << "the swap never ran to its end";
  EXPECT_GT(recovered, 0) << "no kill came between the journal entry and the commit";
}

INSTANTIATE_TEST_SUITE_P(Swaps, KillMatrix,
                         ::testing::Values(KillCase{{"AcrossFiles", true}, "pwrite64"},
                                           KillCase{{"AcrossFiles", true}, "fdatasync"},
                                           KillCase{{"WithinAFile", false}, "pwrite64"},
                                           KillCase{{"WithinAFile", false}, "fdatasync"}),
                         [](const ::testing::TestParamInfo<KillCase>& p) {
                           return std::string(p.param.layout.label) + "_" + p.param.call;
                         });

INSTANTIATE_TEST_SUITE_P(
    Banks, KillMatrix,
    ::testing::Values(KillCase{{"AcrossFiles", true, true}, "pwrite64"},
                      KillCase{{"AcrossFiles", true, true}, "fdatasync"},
                      KillCase{{"WithinAFile", false, true}, "pwrite64"},
                      KillCase{{"WithinAFile", false, true}, "fdatasync"},
                      KillCase{{"InsertAcrossFiles", true, true, true}, "pwrite64"},
                      KillCase{{"InsertAcrossFiles", true, true, true}, "fdatasync"}),
    [](const ::testing::TestParamInfo<KillCase>& p) {
      return std::string(p.param.layout.label) + "_" + p.param.call;
    });

// The process strace started (its only child).
int TracedChild(int tracer) {
  std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                         "/children");
  int pid = 0;
  children >> pid;
  return pid;
}

// Writes the terminal's mode into a file through the shell and waits for it.
std::string SavedMode(TmuxSession& tmux, const std::string& name) {
  const fs::path file = tmux.WorkingDirectory() / name;
  tmux.Run("stty -g > " + name + ".part && mv " + name + ".part " + name);
  for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(50ms);
  return fs::exists(file) ? TestProgram::ReadText(file) : "(no stty output)";
}

class HeldSignal : public ::testing::TestWithParam<Layout> {};

TEST_P(HeldSignal, ASigtermDuringASwapEndsTheProgramOnlyOnceTheSwapIsWritten) {
  REQUIRE_TMUX_AND_STRACE();
  Files f;
  TmuxSession tmux = Session(f);
  const std::string before = SavedMode(tmux, "before.stty");
  // The swap's first write of a record (the second write; the first is the journal entry)
  // waits two seconds before it is made; the signal comes meanwhile.
  tmux.StartProgram("strace", {"-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                               "inject=pwrite64:delay_enter=2000000:when=2", VelmorantBinary()});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  TypeSwap(tmux, GetParam());
  ASSERT_TRUE(tmux.WaitForText("Datas beeing swaped")) << tmux.Dump();
  std::this_thread::sleep_for(300ms);
  const int program = TracedChild(tmux.ProgramPid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  EXPECT_EQ(SavedMode(tmux, "after.stty"), before) << "the terminal is given back";
  EXPECT_TRUE(Outcome(f, GetParam()).bothNew) << "the swap was written whole before the end";
  EXPECT_EQ(StartAgain(tmux), "") << "its commit mark is in the journal";
}

INSTANTIATE_TEST_SUITE_P(Swaps, HeldSignal,
                         ::testing::Values(Layout{"AcrossFiles", true},
                                           Layout{"WithinAFile", false}),
                         [](const ::testing::TestParamInfo<Layout>& p) { return p.param.label; });

TEST(JournalTerminal, CtrlZAndCtrlYUndoAndRedoAlsoAfterARestart) {
  VELMORANT_REQUIRE_TMUX();
  Files f;
  TmuxSession tmux = Session(f);
  const Layout across{"AcrossFiles", true};
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  TypeSwap(tmux, across);
  ASSERT_TRUE(tmux.WaitForRowText(4, SoundNameFor(1, 1, 1, 1))) << tmux.Dump();
  tmux.SendKeys({"C-z"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "Undone: Swap Sound, B.tm 1 01 1 / A.tm 1 01 1"))
      << tmux.Dump();
  EXPECT_TRUE(Outcome(f, across).bothOld);
  EXPECT_NE(tmux.Row(4).find(SoundNameFor(2, 1, 1, 1)), std::string::npos) << tmux.Dump();
  tmux.SendKeys({"C-y"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "Redone: Swap Sound, B.tm 1 01 1 / A.tm 1 01 1"))
      << tmux.Dump();
  EXPECT_TRUE(Outcome(f, across).bothNew);
  tmux.SendKeys({"Escape"});
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();

  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "3", "File (E=End):?");
  Answer(tmux, "S", "Ihre Wahl:");
  Answer(tmux, "2", "MEMO:");
  tmux.SendKeys({"C-z"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "Undone: Swap Sound")) << tmux.Dump();
  EXPECT_TRUE(Outcome(f, across).bothOld);
  tmux.SendKeys({"Escape"});
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

}  // namespace
}  // namespace velmorant::testing
