// Figures of the change journal (scripts/bench gathers them into one table):
//   - the time of one Insert Sound and one Swap Sound between two files on real memory files,
//     without the journal (/0) and with it (/1), and the file calls of each (one system call
//     per call of the file layer);
//   - the start-up's reading of a journal of 1,000 committed Insert Sounds (read, check, replay
//     into the history), and that journal's size;
//   - the start-up without a journal, and with a crafted 5 MiB journal of record headers that
//     each claim 64 KiB.
//
//   velmorant_bench --benchmark_filter=Journal

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_program.h"
#include "editor/transfer.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/virtual_console.h"
#include "store/journal/journal.h"
#include "store/memory_file.h"
#include "store/program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

struct JournalSetup : bench::TestProgram {
  explicit JournalSetup(bool journal) : TestProgram(bench::Quiet()) {
    const fs::path& dir = scratch.path;
    for (const char* name : {"A.tm", "B.tm"}) {
      std::string bytes(kMemoryFileLength, name[0]);
      std::ofstream(dir / name, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    state.memoTable.memoCount = 2;
    state.memoTable.memos[1].fileName = (dir / "A.tm").string();
    state.memoTable.memos[2].fileName = (dir / "B.tm").string();
    if (journal) {
      state.journal.directory = (dir / "state" / "velmorant").string();
      fs::create_directories(state.journal.directory);
    }
    // The buffer holds a sound of A.tm; the cursor is in B.tm.
    CopyBuffer& b = state.copyBuffer;
    b.TakeOrigin({1, 1, 3, 2}, b.name, state.memoTable.memos[1].fileName);
    SoundRecord record{};
    record.fill(0x5A);
    b.HoldSound(record);
    state.editor.MoveTo({2, 2, 12, 7});
  }
  // The cursor on the next record of B.tm, so that each change writes other bytes.
  void NextPlace(int i) { state.editor.MoveTo({2, 1 + i / 128 % 2, 1 + i / 8 % 16, 1 + i % 8}); }
  void Counters(benchmark::State& bench) {
    const double n = static_cast<double>(bench.iterations());
    bench.counters["opens"] = static_cast<double>(faults.Calls(bench::FsCall::kOpen)) / n;
    bench.counters["reads"] = static_cast<double>(faults.Calls(bench::FsCall::kRead)) / n;
    bench.counters["writes"] = static_cast<double>(faults.Calls(bench::FsCall::kWrite)) / n;
    bench.counters["flushes"] = static_cast<double>(faults.Calls(bench::FsCall::kSync)) / n;
    bench.counters["closes"] = static_cast<double>(faults.Calls(bench::FsCall::kClose)) / n;
  }

  bench::BenchDirectory scratch;
};

void JournalInsertSound(benchmark::State& bench) {
  JournalSetup s(bench.range(0) == 1);
  int i = 0;
  s.faults.Reset();
  for (auto _ : bench) {
    s.NextPlace(i++);
    InsertSound(s.program);
  }
  s.Counters(bench);
}
BENCHMARK(JournalInsertSound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void JournalSwapSound(benchmark::State& bench) {
  JournalSetup s(bench.range(0) == 1);
  int i = 0;
  s.faults.Reset();
  for (auto _ : bench) {
    s.NextPlace(i++);
    SwapSound(s.program);
  }
  s.Counters(bench);
}
BENCHMARK(JournalSwapSound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A journal of 1,000 committed Insert Sounds into B.tm, as the writer makes them (without the
// writes' flushes, which do not change what the file holds).
void JournalStartUpThousandEntries(benchmark::State& bench) {
  JournalSetup s(true);
  JournalBytes journal;
  for (int i = 0; i < 1000; ++i) {
    JournalEntry e;
    e.id = static_cast<std::uint64_t>(i) + 1;
    e.function = JournalFunction::kInsertSound;
    e.files = {{"B.tm", (s.scratch.path / "B.tm").string(), FileIdentity{2049, 12345}}};
    const Position at{2, 1 + i / 128 % 2, 1 + i / 8 % 16, 1 + i % 8};
    e.ranges = {{0, RecordPosition(at), JournalBytes(kRecordLength, 'B'),
                 JournalBytes(kRecordLength, 0x5A)}};
    const JournalBytes entry = EncodeEntry(e), commit = EncodeMark(RecordType::kCommit, e.id);
    journal.insert(journal.end(), entry.begin(), entry.end());
    journal.insert(journal.end(), commit.begin(), commit.end());
  }
  std::ofstream(s.state.journal.FilePath(), std::ios::binary)
      .write(reinterpret_cast<const char*>(journal.data()),
             static_cast<std::streamsize>(journal.size()));
  for (auto _ : bench) {
    Journal j;
    j.directory = s.state.journal.directory;
    std::string notice;
    OpenJournal(s.files, j, notice);
    if (j.history.changes.size() != 1000 || !notice.empty()) bench.SkipWithError("not read whole");
    benchmark::DoNotOptimize(j.history.done);
  }
  bench.counters["journal_bytes"] = static_cast<double>(journal.size());
}
BENCHMARK(JournalStartUpThousandEntries)->Unit(benchmark::kMillisecond);

// The start-up's journal work without a journal, the floor of the next row.
void JournalStartUpEmpty(benchmark::State& bench) {
  JournalSetup s(true);
  for (auto _ : bench) {
    Journal j;
    j.directory = s.state.journal.directory;
    std::string notice;
    OpenJournal(s.files, j, notice);
    benchmark::DoNotOptimize(j.history.done);
  }
}
BENCHMARK(JournalStartUpEmpty)->Unit(benchmark::kMillisecond);

// A crafted journal of 5 MiB whose record headers each claim 64 KiB: read, found damaged and
// rewritten empty (the file is planted again before each start, outside the time).
void JournalStartUpCraftedFiveMiB(benchmark::State& bench) {
  JournalSetup s(true);
  const JournalBytes header = {'V', 'M', 'J', 1, 4, 0x00, 0x00, 0x01, 0x00};
  JournalBytes crafted;
  while (crafted.size() < (5u << 20)) crafted.insert(crafted.end(), header.begin(), header.end());
  crafted.resize(5u << 20);
  for (auto _ : bench) {
    bench.PauseTiming();
    std::ofstream(s.state.journal.FilePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(crafted.data()),
               static_cast<std::streamsize>(crafted.size()));
    Journal j;
    j.directory = s.state.journal.directory;
    std::string notice;
    bench.ResumeTiming();
    OpenJournal(s.files, j, notice);
    if (notice != "Damaged journal entries ignored: 1") bench.SkipWithError(notice.c_str());
  }
  bench.counters["journal_bytes"] = static_cast<double>(crafted.size());
}
BENCHMARK(JournalStartUpCraftedFiveMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmorant
