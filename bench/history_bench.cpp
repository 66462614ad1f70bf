// Opening the history of a full journal (1,000 committed changes, every one still undoable, so
// that each is checked against its memory file): F6's list as the edit screen builds and draws
// it (/0), and `velmorant history`'s work without the process start (/1: read the journal
// without taking it, list, write the lines).
//
//   velmorant_bench --benchmark_filter=History

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "bench_program.h"
#include "editor/history.h"
#include "editor/list_screen.h"
#include "platform/codeset.h"
#include "store/change_history.h"
#include "store/journal/journal.h"
#include "store/memory_file.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

// Builds a journal on disk together with the memory files it describes, then times two ways of
// listing it. The FullJournal constructor writes the memory files first, because each entry
// carries the identity read back from its file, and then writes all entries in one go. The
// benchmark opens that journal once, outside the timed loop; its argument chooses between listing
// the loaded journal and running the whole command on the journal's directory.
constexpr int kFiles = 4;
// Spread over kFiles this makes 250 changes a file; beyond kFiles * kSoundsPerMemo the places
// would wrap round and repeat.
constexpr int kEntries = 1000;

struct FullJournal : bench::TestProgram {
  FullJournal() : TestProgram(bench::Quiet()) {
    const fs::path& dir = scratch.path;
    state.journal.directory = (dir / "state" / "velmorant").string();
    fs::create_directories(state.journal.directory);
    // Each change an Insert Sound at a place of its own, whose file holds its new bytes.
    std::vector<std::string> images(kFiles, std::string(kMemoryFileLength, 'B'));
    JournalBytes journal;
    std::vector<std::pair<int, Position>> places;
    // Entry 5 goes to file 1, sound 2 (5 % 4 and 1 + 5 / 4); entry 999 goes to file 3, sound 250.
    for (int i = 0; i < kEntries; ++i)
      places.push_back({i % kFiles, SoundAt(0, 1 + i / kFiles % kSoundsPerMemo)});
    for (const auto& [file, at] : places) {
      const long long position = RecordPosition(at);
      // RecordPosition counts bytes from 1, the image from 0.
      std::fill_n(images[static_cast<std::size_t>(file)].begin() + (position - 1), kRecordLength,
                  '\x5a');
    }
    std::vector<velmorant::JournalFile> named;
    for (int f = 0; f < kFiles; ++f) {
      const std::string name = "F" + std::to_string(f) + ".tm";
      std::ofstream(dir / name, std::ios::binary)
          .write(images[static_cast<std::size_t>(f)].data(), kMemoryFileLength);
      FileStatus status;
      // The stream above is a temporary, closed at the end of its statement, so the file is
      // complete when its identity is taken.
      this->files.PathStatus((dir / name).string(), status);
      named.push_back({name, (dir / name).string(), status.identity});
    }
    for (int i = 0; i < kEntries; ++i) {
      JournalEntry e;
      e.id = static_cast<std::uint64_t>(i) + 1;
      e.function = JournalFunction::kInsertSound;
      e.files = {named[static_cast<std::size_t>(places[static_cast<std::size_t>(i)].first)]};
      // The old bytes are the image's filler, the new ones what the file holds now, so the entry
      // agrees with its file.
      e.ranges = {{0, RecordPosition(places[static_cast<std::size_t>(i)].second),
                   JournalBytes(kRecordLength, 'B'), JournalBytes(kRecordLength, 0x5A)}};
      const JournalBytes entry = EncodeEntry(e), commit = EncodeMark(RecordType::kCommit, e.id);
      journal.insert(journal.end(), entry.begin(), entry.end());
      journal.insert(journal.end(), commit.begin(), commit.end());
    }
    std::ofstream(state.journal.FilePath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(journal.data()),
               static_cast<std::streamsize>(journal.size()));
  }
  bench::BenchDirectory scratch;
};

void HistoryOpenThousandEntries(benchmark::State& bench) {
  FullJournal s;
  std::string notice;
  OpenJournal(s.files, s.state.journal, notice);
  Codeset codeset("UTF-8");
  std::size_t bytes = 0;
  // Output is only counted, so no terminal or file write enters the time.
  const ScriptStreams streams{[&bytes](std::string_view t) { bytes += t.size(); },
                              [](std::string_view) {}};
  const char* arguments[] = {"history"};
  for (auto _ : bench) {
    if (bench.range(0) == 0) {
      const std::vector<HistoryChange> changes = ListHistory(s.files, s.state.journal);
      const ListView view = HistoryView(changes);
      DrawListScreen(s.program, view);
      // The size is tested first, so back() is never reached on an empty list.
      if (changes.size() != kEntries || changes.back().state != UndoState::kUndoable)
        bench.SkipWithError("not the full history");
    } else {
      // Cleared for each run, so that output of an earlier one cannot hide a run that wrote
      // nothing.
      bytes = 0;
      if (RunScriptCommand(s.files, s.drives, codeset, arguments, streams,
                           s.state.journal.directory) != 0 ||
          bytes == 0)
        bench.SkipWithError("history failed");
    }
  }
}
BENCHMARK(HistoryOpenThousandEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmorant
