// How long P on the edit screen takes until the edit screen is back: the key's dispatch, the
// four pages built and handed to lp, lp's exit, and the edit screen drawn again. The lp is a
// stand-in that reads the job and ends, so the figure is the program's own share plus one
// process start; a real spooler adds its own time to take the job.
//
//   cmake -S . -B /tmp/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_BENCHMARKS=ON
//   cmake --build /tmp/bench --target velmorant_bench && /tmp/bench/velmorant_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench_program.h"
#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/print.h"
#include "platform/devices/clock.h"
#include "platform/devices/spooler_printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/virtual_console.h"
#include "store/program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

// A directory holding a stand-in lp, removed at the end.
class StandInLp {
 public:
  StandInLp() {
    std::string pattern = (fs::temp_directory_path() / "velmorant-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::ofstream(dir_ / "lp") << "#!/bin/sh\nexec cat >/dev/null\n";
    fs::permissions(dir_ / "lp", fs::perms::owner_all);
  }
  ~StandInLp() { fs::remove_all(dir_); }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

// The program on the rig; it prints on `lp`, or (without one) the rig counts the jobs.
struct Setup : bench::TestProgram {
  explicit Setup(Printer* lp) : TestProgram(WithPrinter(lp)) {
    Memo& memo = state.memoTable.memos[1];
    memo.fileName = "BANKS.tm";
    for (int i = 1; i <= kBanksPerMemo; ++i) memo.bankNames[i] = std::string(16, 'B');
    for (int i = 1; i <= kSoundsPerMemo; ++i) memo.soundNames[i] = "Sound \x84\xe1 12345678";
    state.memoTable.memoCount = 1;
    state.editor.memo = 1;
  }
  static Options WithPrinter(Printer* lp) {
    Options options = bench::Quiet();
    options.printer = lp;
    return options;
  }
};

// P on the edit screen through lp, until the edit screen is drawn again.
void KeyToEditScreenThroughLp(benchmark::State& st) {
  StandInLp lp;
  SpoolerPrinter printer(lp.Dir(), SpoolerPrinter::kDefaultTimeout);
  Setup s(&printer);
  DrawEditScreen(s.program);
  for (auto _ : st) {
    HandleEditKey(s.program, "P");
    DrawEditScreen(s.program);
  }
}
BENCHMARK(KeyToEditScreenThroughLp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The four pages alone, without lp.
void BuildJob(benchmark::State& st) {
  Setup s(nullptr);
  for (auto _ : st) PrintMemo(s.program);
  if (s.printer.printed != st.iterations()) st.SkipWithError("a job was not printed");
}
BENCHMARK(BuildJob)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorant

BENCHMARK_MAIN();
