// The real program in tmux ended by SIGTERM, SIGINT or SIGHUP, while it waits at the main menu
// and while a run of locked inserts writes one record after another: the terminal is left in
// exactly the mode the shell had before (stty -g), and every record of the memory file written
// to is either its old 713 bytes or the new ones.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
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

// Writes the terminal's mode into a file through the shell and waits for it.
std::string SavedMode(TmuxSession& tmux, const std::string& name) {
  const fs::path file = tmux.WorkingDirectory() / name;
  tmux.Run("stty -g > " + name + ".part && mv " + name + ".part " + name);
  for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(50ms);
  return fs::exists(file) ? TestProgram::ReadText(file) : "(no stty output)";
}

Bytes Record(const Bytes& file, int user, int bank, int sound) {
  auto at = file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1);
  return Bytes(at, at + kRecordLength);
}

struct Case {
  int signalNumber;
  bool duringInserts;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "signal " << c.signalNumber << (c.duringInserts ? " during inserts" : " idle");
}

class Signals : public ::testing::TestWithParam<Case> {};

TEST_P(Signals, RestoreTheTerminalModeAndLeaveEveryRecordOldOrNew) {
  VELMORANT_REQUIRE_TMUX();
  const Case c = GetParam();
  TestProgram scratch;  // the working directory of the shell
  const fs::path dir = scratch.Dir();
  const Bytes a = MakeMemoryFile(1), b = MakeMemoryFile(2);
  TestProgram::WriteFile(dir / "A.tm", a);
  TestProgram::WriteFile(dir / "B.tm", b);
  TestProgram::WriteFile(dir / "clear.snd", Bytes(kRecordLength, 0));
  std::string setup = " 2 \r\nA.tm\r\nB.tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  TestProgram::WriteText(dir / "S.SET", setup);

  TmuxOptions options;
  options.workingDirectory = dir;
  TmuxSession tmux(options);
  const std::string before = SavedMode(tmux, "before.stty");
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();

  int changed = 0;
  if (c.duringInserts) {
    // Memos A and B; the buffer locked on A's user 1, bank 1, sound 1, the cursor on B's.
    tmux.Type("3");
    tmux.SendKeys({"Enter"});
    tmux.Type("S");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
    tmux.Type("2");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("MEMO:")) << tmux.Dump();
    tmux.Type("M");
    tmux.SendKeys({"Enter"});
    tmux.Type("3L");
    tmux.Type("m");
    ASSERT_TRUE(tmux.WaitForText("LOK=ON")) << tmux.Dump();
    // A run of inserts typed in one piece: Enter, 4 and Down (a Page Down after every eight),
    // as the terminal sends them.
    std::string run;
    for (int i = 0; i < 96; ++i) run += (i % 8 == 7) ? "\r4\x1b[6~" : "\r4\x1b[B";
    const auto written = fs::last_write_time(dir / "B.tm");
    tmux.Type(run);
    // The signal goes as soon as the first record has been written.
    for (int i = 0; i < 5000 && fs::last_write_time(dir / "B.tm") == written; ++i)
      std::this_thread::sleep_for(200us);
  }
  ASSERT_TRUE(tmux.Signal(c.signalNumber));
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  if (c.duringInserts) {
    // The keys the program did not read go to the shell: end that line before asking it.
    tmux.SendKeys({"C-c"});
    tmux.WaitForQuiet(300ms);
  }
  EXPECT_EQ(SavedMode(tmux, "after.stty"), before) << tmux.Dump();

  const Bytes nowA = TestProgram::ReadFile(dir / "A.tm");
  const Bytes nowB = TestProgram::ReadFile(dir / "B.tm");
  EXPECT_EQ(nowA, a) << "the source of the inserts is only read";
  ASSERT_EQ(nowB.size(), b.size());
  for (int user = 1; user <= 2; ++user)
    for (int bank = 1; bank <= 16; ++bank)
      for (int sound = 1; sound <= 8; ++sound) {
        Bytes now = Record(nowB, user, bank, sound);
        bool old = now == Record(b, user, bank, sound);
        bool fresh = now == Record(a, user, bank, sound);
        EXPECT_TRUE(old || fresh) << "user " << user << ", bank " << bank << ", sound " << sound;
        if (!old) ++changed;
      }
  Bytes outside = nowB, outsideOld = b;
  for (int user = 1; user <= 2; ++user)
    for (int bank = 1; bank <= 16; ++bank)
      for (int sound = 1; sound <= 8; ++sound) {
        long long p = testing::KnownRecordPosition(user, bank, sound) - 1;
        std::fill_n(outside.begin() + p, kRecordLength, 0);
        std::fill_n(outsideOld.begin() + p, kRecordLength, 0);
      }
  EXPECT_EQ(outside, outsideOld) << "no byte outside the records changed";
  if (c.duringInserts) {
    EXPECT_GT(changed, 0) << "the signal came before the first insert";
    std::printf("[signals] signal %d: %d of 96 records inserted when it arrived\n", c.signalNumber,
                changed);
  }
}

INSTANTIATE_TEST_SUITE_P(IdleAndWriting, Signals,
                         ::testing::Values(Case{SIGTERM, false}, Case{SIGINT, false},
                                           Case{SIGHUP, false}, Case{SIGTERM, true},
                                           Case{SIGINT, true}, Case{SIGHUP, true}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::string name = p.param.signalNumber == SIGTERM  ? "Sigterm"
                                              : p.param.signalNumber == SIGINT ? "Sigint"
                                                                               : "Sighup";
                           return name + (p.param.duringInserts ? "DuringInserts" : "Idle");
                         });

}  // namespace
}  // namespace velmorant::testing
