// The lists of the edit screen: Duplicates over ten full memos (2,560 sounds: reading the four
// runs of records of each memory file from the page cache, grouping by data), the comparison of
// two memos, and one key on the list screen with 10,000 lines (the key and the frame drawn
// after it; the lines in sight are the only ones drawn, so the length does not count).
//
//   cmake --preset bench && cmake --build --preset bench
//   build-bench/velmorant_bench --benchmark_filter=Lists

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_program.h"
#include "editor/list_screen.h"
#include "editor/lists.h"
#include "platform/files/file_system.h"
#include "shell/key_name.h"
#include "store/memory_layout.h"
#include "store/program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

// Ten memory files of 262,144 bytes, every record's data its own apart from one sound in
// eight, which repeats a sound of the first memo (so there are groups to list), loaded with
// names as memos 1 to 10.
struct TenMemos : bench::TestProgram {
  TenMemos() : TestProgram(bench::Quiet()) {
    for (int memo = 1; memo <= kMaxMemos; ++memo) {
      std::vector<char> bytes(kMemoryFileLength);
      std::uint32_t x = 2463534242u * static_cast<std::uint32_t>(memo);
      for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
      }
      const fs::path file = scratch.path / ("M" + std::to_string(memo) + ".tm");
      std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
      Memo& m = state.memoTable.memos[static_cast<std::size_t>(memo)];
      m.fileName = file.string();
      for (int i = 1; i <= kSoundsPerMemo; ++i)
        m.soundNames[static_cast<std::size_t>(i)] = "Sound " + std::to_string(1000 + i) + "      ";
    }
    // One sound in eight of memos 2 to 10 takes the data of the same sound of memo 1.
    std::vector<char> first(kMemoryFileLength);
    std::ifstream(state.memoTable.memos[1].fileName, std::ios::binary)
        .read(first.data(), kMemoryFileLength);
    for (int memo = 2; memo <= kMaxMemos; ++memo) {
      std::fstream out(state.memoTable.memos[static_cast<std::size_t>(memo)].fileName,
                       std::ios::binary | std::ios::in | std::ios::out);
      for (int user = 1; user <= kUsers; ++user)
        for (int bank = 1; bank <= kBanksPerUser; ++bank) {
          const long long at = RecordOffset(user, bank, memo % kSoundsPerBank + 1);
          out.seekp(at).write(first.data() + at, kRecordLength);
        }
    }
    state.memoTable.memoCount = kMaxMemos;
    state.editor.MoveTo({1, 1, 1, 1});
  }
  bench::BenchDirectory scratch;
};

void ListsDuplicatesTenMemos(benchmark::State& bench) {
  TenMemos setup;
  std::size_t lines = 0;
  for (auto _ : bench) {
    const ListView view = DuplicatesList(setup.program);
    lines = view.lines.size();
    benchmark::DoNotOptimize(lines);
  }
  bench.counters["lines"] = static_cast<double>(lines);
  bench.counters["sounds"] = kMaxMemos * kSoundsPerMemo;
}

void ListsCompareTwoMemos(benchmark::State& bench) {
  TenMemos setup;
  std::size_t lines = 0;
  for (auto _ : bench) {
    const ListView view = CompareList(setup.program, 1, 2);
    lines = view.lines.size();
    benchmark::DoNotOptimize(lines);
  }
  bench.counters["lines"] = static_cast<double>(lines);
}

// One key and the frame after it on a list of range(0) lines: Down and Page Down in turn, back
// to the top with Home when the end is reached.
void ListsScreenKey(benchmark::State& bench) {
  bench::TestProgram setup(bench::Quiet());
  ListView view;
  view.title = "All hits";
  view.heading = "Names holding \"sound\"";
  const auto count = static_cast<std::size_t>(bench.range(0));
  for (std::size_t i = 0; i < count; ++i) {
    ListLine line;
    line.memo = 1 + static_cast<int>(i % 10);
    line.file = "M" + std::to_string(line.memo) + ".tm";
    line.user = 1;
    line.bank = 1 + static_cast<int>(i / 8 % 16);
    line.sound = 1 + static_cast<int>(i % 8);
    line.name = "Sound " + std::to_string(i) + "          ";
    line.about = "hit " + std::to_string(i + 1);
    view.lines.push_back(line);
  }
  const std::string home = KeyNameOf(Key::Extended(scan::kHome));
  int n = 0;
  for (auto _ : bench) {
    const bool atEnd = view.cursor.selected + 1 >= view.lines.size();
    ListKey(view, atEnd ? home : (++n % 2 == 0 ? "PGDN" : "DN"));
    DrawListScreen(setup.program, view);
    benchmark::DoNotOptimize(setup.console.Screen().At(4, 3));
  }
}

BENCHMARK(ListsDuplicatesTenMemos)->Unit(benchmark::kMillisecond);
BENCHMARK(ListsCompareTwoMemos)->Unit(benchmark::kMillisecond);
BENCHMARK(ListsScreenKey)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorant
