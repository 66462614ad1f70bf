// Every function that writes a memory file, run on a disk that loses power after its first
// call, its second, ... up to its last: the machine starts again on what survived (the
// start-up recovery runs), and then every memory file holds either what it held before the
// function or what the function left, as a whole, never a mixture. Each cut is also tried as a
// kill, where everything written reaches the disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "shell/screen.h"
#include "store/memory_layout.h"
#include "support/power_loss_fs.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

const std::string kUndo = "\x1a";
const std::string kRedo = "\x19";
const char* const kJournalDirectory = "/state/velmorant";

// The two memory files, as one picture of the disk.
using Disk = std::pair<Bytes, Bytes>;

std::string SetupText() {
  // Memos 1 and 2; bookmarks 1 to 4: memo 1 user 2 bank 9 sound 8, memo 2 user 1 bank 16
  // sound 3, memo 1 user 1 bank 2 sound 5, memo 1 user 1 bank 16 sound 3.
  const int marks[9][4] = {{1, 2, 9, 8}, {2, 1, 16, 3}, {1, 1, 2, 5}, {1, 1, 16, 3}};
  std::string text = FormatNumber(2) + "\r\nA.tm\r\nB.tm\r\n";
  for (const auto& mark : marks)
    for (int n : mark) text += FormatNumber(n) + "\r\n";
  return text;
}

Bytes Record(int seed) {
  Bytes b(kRecordLength);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return b;
}

// A.tm, B.tm, the setup S.SET that loads them, a clear template and a single-sound file.
void Install(PowerLossFileSystem& disk) {
  disk.Put("A.tm", MakeMemoryFile(1));
  disk.Put("B.tm", MakeMemoryFile(2));
  const std::string setup = SetupText();
  disk.Put("S.SET", Bytes(setup.begin(), setup.end()));
  Bytes clear = Record(5);
  std::memcpy(clear.data(), "   * CLEAR *    ", 16);
  disk.Put("clear.snd", clear);
  disk.Put("pad.snd", Record(6));
  Bytes bank;
  for (int seed = 7; seed < 7 + 8; ++seed) {
    const Bytes record = Record(seed);
    bank.insert(bank.end(), record.begin(), record.end());
  }
  bank.insert(bank.begin(), 16, 'K');
  disk.Put("pad.bnk", bank);
}

Disk DurableDisk(const PowerLossFileSystem& disk) {
  return {disk.Durable("A.tm"), disk.Durable("B.tm")};
}
Disk LiveDisk(const PowerLossFileSystem& disk) {
  return {disk.Live("A.tm"), disk.Live("B.tm")};
}

// One run of the whole program on the disk, typing `before` and then `keys`; `atKeys` is
// called once, right before the first of `keys` is read.
void RunOn(PowerLossFileSystem& disk, const std::vector<std::string>& before,
           const std::vector<std::string>& keys, const std::function<void(TestProgram&)>& atKeys,
           const std::function<void(TestProgram&)>& atEachKey = {}) {
  TestProgram t(TestProgram::Options{.files = &disk, .scratchDirectory = false});
  t.state.journal.directory = kJournalDirectory;
  t.console.Type(before);
  const std::size_t first = t.console.PendingKeys();
  t.console.Type(keys);
  t.console.Type({"ESC", "ESC", "ESC"});
  const std::size_t all = t.console.PendingKeys();
  bool armed = false;
  t.console.beforeKey = [&] {
    if (!armed && all - t.console.PendingKeys() == first) {
      armed = true;
      if (atKeys) atKeys(t);
    }
    if (armed && atEachKey) atEachKey(t);
  };
  if (first == 0) {
    armed = true;
    if (atKeys) atKeys(t);
  }
  t.Run();
}

// The program started on what the disk holds (the recovery runs) and ended at once.
void StartAgain(PowerLossFileSystem& disk) {
  RunOn(disk, {}, {}, {});
}

struct Function {
  const char* label;
  std::vector<std::string> before;  // from the main menu: what happens first, uncut
  std::vector<std::string> keys;    // the function, cut at every call
  std::size_t changes = 1;          // the changes it makes, one after the other
};

const std::vector<std::string> kEdit = {"3", "RET", "S", "RET", "2", "RET"};

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// clang-format off
const std::vector<std::string> kInsert = {"2", "RET", "3", "1", "RET", "4"};  // B 1/16/3 over A 2/9/8
// The whole bank B 1/16 in the buffer, the cursor on the whole bank A 2/9.
const std::vector<std::string> kBankCopied = {"2", "B", "RET", "3", "1", "B"};
const std::vector<Function> kFunctions = {
    {"NameBank",        kEdit,                                      {"1", "RET", "1", "X", "RET"}},
    {"NameSound",       kEdit,                                      {"1", "RET", "2", "X", "RET"}},
    {"Insert",          kEdit,                                      kInsert},
    {"SwapWithinFile",  Then(kEdit, {"1", "RET", "3"}),             {"3", "RET", "5"}},
    {"SwapBetweenFiles", Then(kEdit, {"2", "RET", "3"}),            {"1", "RET", "5"}},
    {"Clear",           kEdit,                                      {"1", "RET", "6"}},
    {"LoadSound",       kEdit,                                      {"1", "RET", "7", "pad.snd", "RET"}},
    {"LockedRun",       Then(kEdit, {"4", "L", "m"}),               {"RET", "4", "DN", "RET", "4", "DN", "RET", "4"}, 3},
    {"Undo",            Then(kEdit, kInsert),                       {kUndo}},
    {"Redo",            Then(kEdit, Then(kInsert, {kUndo})),        {kRedo}},
    {"UndoAfterSwap",   Then(kEdit, {"2", "RET", "3", "1", "RET", "5"}), {kUndo}},
    {"InsertBank",      Then(kEdit, kBankCopied),                   {"RET", "4"}},
    {"SwapBanksWithinFile", Then(kEdit, {"1", "B", "RET", "3", "3", "B"}), {"RET", "5"}},
    {"SwapBanksBetweenFiles", Then(kEdit, kBankCopied),             {"RET", "5"}},
    {"ClearBank",       Then(kEdit, {"1", "B"}),                    {"RET", "6"}},
    {"LoadBank",        Then(kEdit, {"1", "B"}),                    {"RET", "7", "pad.bnk", "RET"}},
    {"UndoAfterBankSwap", Then(kEdit, Then(kBankCopied, {"RET", "5"})), {kUndo}},
    {"LockedBankRun",   Then(kEdit, {"4", "B", "L", "m"}),          {"RET", "4", "PGDN", "RET", "4"}, 2},
};
// clang-format on

// What a function left on the disk at each key it read (the first is the state before it):
// the only pictures a cut may leave, and how many calls the function makes.
struct Uncut {
  std::vector<Disk> states;
  long long calls = 0;
};

Uncut RunUncut(const Function& f) {
  Uncut u;
  PowerLossFileSystem disk;
  Install(disk);
  RunOn(
      disk, f.before, f.keys, [&](TestProgram&) { disk.LoseAfter(-1); },
      [&](TestProgram&) {
        Disk now = LiveDisk(disk);
        if (u.states.empty() || u.states.back() != now) u.states.push_back(now);
      });
  u.calls = disk.Calls();
  Disk end = LiveDisk(disk);
  if (u.states.back() != end) u.states.push_back(end);
  return u;
}

std::string Which(const std::vector<Disk>& states, const Disk& d) {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i] == d) return "state " + std::to_string(i);
  // Says where the picture leaves the first state, for the failure message.
  const Bytes& a = d.first;
  const Bytes& old = states.front().first;
  for (std::size_t i = 0; i < std::min(a.size(), old.size()); ++i)
    if (a[i] != old[i])
      return "a mixture (A.tm first differs from the old at offset " + std::to_string(i) + ")";
  return "a mixture";
}

// Cuts the function after each of its calls, restarts and checks the memory files.
// The ways a run is cut: the power fails (only flushed bytes survive); the process is killed
// (every write survives); the power fails in the middle of a write whose first half reaches the
// disk with everything written before it.
struct Cut {
  const char* name;
  PowerLossFileSystem::Survives survives;
  bool tear;
};
const Cut kCuts[] = {{"power loss", PowerLossFileSystem::Survives::kFlushed, false},
                     {"kill", PowerLossFileSystem::Survives::kWritten, false},
                     {"torn write", PowerLossFileSystem::Survives::kWritten, true}};

std::vector<std::string> CutEverywhere(const Function& f, const Uncut& u, const Cut& cut) {
  const PowerLossFileSystem::Survives survives = cut.survives;
  std::vector<std::string> problems;
  // Cut n comes after the nth call; the last one after the program has ended.
  for (long long n = 0; n <= u.calls; ++n) {
    PowerLossFileSystem disk;
    Install(disk);
    bool lost = false;
    RunOn(disk, f.before, f.keys, [&](TestProgram& t) {
      disk.LoseAfter(
          n,
          [&] {
            lost = true;
            t.console.ClearKeys();
          },
          cut.tear);
    });
    if (!lost && n < u.calls) {
      problems.push_back("cut after call " + std::to_string(n) + ": the power never failed");
      continue;
    }
    // A run that has ended has taken every byte of its journal to the disk: a power loss
    // after the end needs no repair at the next start.
    const std::string journal = std::string(kJournalDirectory) + "/journal";
    if (n == u.calls && survives == PowerLossFileSystem::Survives::kFlushed &&
        disk.Durable(journal) != disk.Live(journal))
      problems.push_back("the run ended with " +
                         std::to_string(disk.Live(journal).size() - disk.Durable(journal).size()) +
                         " bytes of the journal not flushed");
    disk.Restart(survives);
    StartAgain(disk);
    const Disk after = DurableDisk(disk);
    bool known = false;
    for (const Disk& s : u.states) known = known || s == after;
    if (!known)
      problems.push_back("cut after call " + std::to_string(n) +
                         ": after the restart the memory files are " + Which(u.states, after));
  }
  return problems;
}

void PrintTo(const Function& f, std::ostream* out) {
  *out << f.label;
}

class CrashMatrix : public ::testing::TestWithParam<Function> {};

TEST_P(CrashMatrix, EveryCutLeavesTheMemoryFilesAllOldOrAllNew) {
  const Function& f = GetParam();
  const Uncut u = RunUncut(f);
  // The function made its changes: otherwise a cut could not show anything.
  ASSERT_EQ(u.states.size(), f.changes + 1) << f.label;
  ASSERT_GT(u.calls, 0);
  for (const Cut& cut : kCuts)
    for (const std::string& p : CutEverywhere(f, u, cut))
      ADD_FAILURE() << f.label << ", " << cut.name << ": " << p;
  std::printf("[crash] %s: %lld calls, %lld cuts each as power loss, kill and torn write\n",
              f.label, u.calls, u.calls + 1);
}

INSTANTIATE_TEST_SUITE_P(Functions, CrashMatrix, ::testing::ValuesIn(kFunctions),
                         [](const ::testing::TestParamInfo<Function>& p) {
                           return std::string(p.param.label);
                         });

// The start-up recovery itself, cut at every call: a swap between two files was killed after
// its first memory-file write (A.tm holds the other sound, B.tm still its own), and every
// restart from a cut of the recovery ends with both files as before the swap or both swapped.
TEST(CrashMatrixRecovery, ACutRecoveryEndsAllOldOrAllNew) {
  const std::vector<std::string> before = Then(kEdit, {"2", "RET", "3"});
  const std::vector<std::string> swap = {"1", "RET", "5"};
  const Function f{"Swap", before, swap};
  const Uncut whole = RunUncut(f);
  ASSERT_EQ(whole.states.size(), 2u);

  // The first write to a memory file, in a swap cut nowhere.
  auto tornDisk = [&](PowerLossFileSystem& disk) {
    Install(disk);
    long long firstWrite = -1;
    {
      PowerLossFileSystem probe;
      Install(probe);
      RunOn(probe, before, swap, [&](TestProgram&) { probe.LoseAfter(-1); });
      for (std::size_t i = 0; i < probe.Trace().size(); ++i)
        if (firstWrite < 0 && probe.Trace()[i].kind == "write" &&
            probe.Trace()[i].path.find(".tm") != std::string::npos)
          firstWrite = static_cast<long long>(i) + 1;
    }
    RunOn(disk, before, swap,
          [&](TestProgram& t) { disk.LoseAfter(firstWrite, [&t] { t.console.ClearKeys(); }); });
    disk.Restart(PowerLossFileSystem::Survives::kWritten);
  };
  PowerLossFileSystem torn;
  tornDisk(torn);
  const Disk tornState = LiveDisk(torn);
  ASSERT_NE(tornState, whole.states[0]) << "the kill came before the first write";
  ASSERT_NE(tornState, whole.states[1]);

  // The recovery uncut: it puts the old sounds back.
  PowerLossFileSystem uncut;
  tornDisk(uncut);
  RunOn(uncut, {}, {}, [&](TestProgram&) { uncut.LoseAfter(-1); });
  const long long calls = uncut.Calls();
  EXPECT_EQ(DurableDisk(uncut), whole.states[0]);

  for (const Cut& cut : kCuts) {
    for (long long n = 0; n <= calls; ++n) {
      PowerLossFileSystem disk;
      tornDisk(disk);
      RunOn(disk, {}, {}, [&](TestProgram& t) {
        disk.LoseAfter(
            n, [&t] { t.console.ClearKeys(); }, cut.tear);
      });
      disk.Restart(cut.survives);
      StartAgain(disk);
      const Disk after = DurableDisk(disk);
      EXPECT_TRUE(after == whole.states[0] || after == whole.states[1])
          << cut.name << ": recovery cut after call " << n << " leaves "
          << Which(whole.states, after);
    }
  }
}

}  // namespace
}  // namespace velmorant::testing
