// The search over ten loaded memos (2,560 sound names held in memory):
//   - a text found nowhere, so that every name of every memo is tested;
//   - a text found only at the last sound of memo 10.
// Each iteration starts at memo 1, user 1, bank 1, sound 1, as Search does after its Name
// field; the field itself is not part of the figure.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_program.h"
#include "editor/search.h"
#include "platform/console.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "store/program.h"

namespace velmorant {
namespace {

// A console that shows nothing and never waits: the pause after "No sound found !" takes no
// time here, so the figure is the scan alone.
class SilentConsole : public Console {
 public:
  void Present() override {}
  Key NextKey() override { throw InputEnded(); }
  std::optional<Key> WaitKey(int) override { return std::nullopt; }
  std::optional<Key> PollKey() override { return std::nullopt; }
  void Beep() override {}
  void Tone(int, int) override {}
};

struct TenMemos {
  SilentConsole console;
  PosixFileSystem files;
  Drives drives{files, std::vector<std::string>{}};
  FixedClock clock{Date{1, 1, 2026}};
  testing::RecordingPrinter printer;
  ProgramState state;
  Program p{console, files, drives, clock, printer, state};

  TenMemos() {
    state.memoTable.memoCount = kMaxMemos;
    for (int memo = 1; memo <= kMaxMemos; ++memo) {
      Memo& m = state.memoTable.memos[static_cast<std::size_t>(memo)];
      m.fileName = std::string("M").append(std::to_string(memo)).append(".tm");
      for (int i = 1; i <= kSoundsPerMemo; ++i) {
        std::string name("Strings ");
        name.append(std::to_string(memo)).append("-").append(std::to_string(i));
        name.resize(kNameLength, ' ');
        m.soundNames[static_cast<std::size_t>(i)] = name;
      }
    }
  }
  void Run(benchmark::State& bench, const std::string& text, bool expectedHit) {
    state.editor.searchText = text;
    state.editor.searchText.resize(kNameLength, ' ');
    for (auto _ : bench) {
      state.editor.memo = 1;
      state.editor.user = 1;
      state.editor.bank = 1;
      state.editor.sound = 1;
      FurtherSearch(p);
      benchmark::DoNotOptimize(state.editor.sound);
    }
    if (state.editor.searchHit != expectedHit) bench.SkipWithError("unexpected search result");
    bench.SetItemsProcessed(bench.iterations() * kMaxMemos * kSoundsPerMemo);
  }
};

void BM_SearchTenMemosNoMatch(benchmark::State& bench) {
  TenMemos memos;
  memos.Run(bench, "zither", false);
}
BENCHMARK(BM_SearchTenMemosNoMatch);

void BM_SearchTenMemosLastSound(benchmark::State& bench) {
  TenMemos memos;
  memos.state.memoTable.memos[kMaxMemos].soundNames[kSoundsPerMemo] = "Glass Harmonica ";
  memos.Run(bench, "harmonica", true);
}
BENCHMARK(BM_SearchTenMemosLastSound);

}  // namespace
}  // namespace velmorant
