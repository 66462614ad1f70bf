// One navigation key on the edit screen: the key's dispatch and the full redraw of the text-cell
// model that follows it, as the edit loop does for every key. The locked variant adds the
// re-read of the buffer's 713 bytes from its memory file that every key costs while locked.
// What reaches a terminal afterwards (only the changed cells) is not part of this figure.
//
//   cmake -S . -B /tmp/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_BENCHMARKS=ON
//   cmake --build /tmp/bench --target velmorant_bench
//   /tmp/bench/velmorant_bench --benchmark_filter=Navigation

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_program.h"
#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/virtual_console.h"
#include "store/program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

// A memo of 16-byte names backed by a 262,144-byte memory file in a directory of its own.
struct EditorSetup : bench::TestProgram {
  EditorSetup() : TestProgram(bench::Quiet()) {
    const fs::path file = scratch.path / "BANKS.tm";
    std::vector<char> bytes(262144, 'x');
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));

    Memo& memo = state.memoTable.memos[1];
    memo.fileName = file.string();
    for (int i = 1; i <= kBanksPerMemo; ++i)
      memo.bankNames[static_cast<std::size_t>(i)] = "Bank name \x84\xe1 " + std::to_string(i % 10);
    for (int i = 1; i <= kSoundsPerMemo; ++i)
      memo.soundNames[static_cast<std::size_t>(i)] =
          "Sound \x94 " + std::to_string(1000 + i) + "    ";
    state.memoTable.memoCount = 1;
    state.editor.memo = 1;
    CopyBuffer& buffer = state.copyBuffer;
    buffer.TakeOrigin({1, 1, 1, 1}, memo.soundNames[1], memo.fileName);
    SoundRecord record{};
    record.fill('x');
    buffer.HoldSound(record);
    DrawEditScreen(program);
  }

  bench::BenchDirectory scratch;
};

void NavigationKeyWithRedraw(benchmark::State& bench, bool locked) {
  EditorSetup setup;
  setup.state.copyBuffer.locked = locked;
  for (auto _ : bench) {
    HandleEditKey(setup.program, "DN");
    DrawEditScreen(setup.program);
    benchmark::DoNotOptimize(setup.console.Screen().At(5, 53));
  }
}

void NavigationDownKey(benchmark::State& bench) {
  NavigationKeyWithRedraw(bench, false);
}
void NavigationDownKeyLocked(benchmark::State& bench) {
  NavigationKeyWithRedraw(bench, true);
}

// The redraw alone, for comparison with the key including it.
void NavigationRedrawOnly(benchmark::State& bench) {
  EditorSetup setup;
  for (auto _ : bench) {
    DrawEditScreen(setup.program);
    benchmark::DoNotOptimize(setup.console.Screen().At(5, 53));
  }
}

BENCHMARK(NavigationDownKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigationDownKeyLocked)->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigationRedrawOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorant
