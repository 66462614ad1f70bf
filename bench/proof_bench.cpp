// Figures for the program as a whole (scripts/bench gathers them into one table):
//   - the cells of the text-cell model that one key changes in the edit screen (Down, and the
//     memo switch m), and the floor of the bytes a terminal needs for them: the glyphs of the
//     changed cells in UTF-8 plus one byte of cursor motion for every run of changed cells on
//     a row (colours not counted, so the floor is a true lower bound);
//     next to it the bytes of a full repaint (every glyph and a cursor move per row), the
//     ceiling to stay far from;
//   - the least a full redraw of the model costs: every cell written once;
//   - LoadSetup of a setup that lists ten memory files: the time, and the file calls per memo
//     (each call of the file layer is one system call);
//   - F3 (find the same sound) over the same ten memos, every record's data its own: the scan
//     from memo 1, user 1, bank 1, sound 1 finds nothing and reads all ten memory files; the
//     time, and the file calls per memo.
//
//   velmorant_bench --benchmark_filter=Proof

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_program.h"
#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/search.h"
#include "platform/cp850.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/virtual_console.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "store/program.h"
#include "store/setup_file.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

// A scratch directory that is the current one while the figure runs.
struct ScratchDirectory : bench::BenchDirectory {
  ScratchDirectory() : previous(fs::current_path()) { fs::current_path(path); }
  ~ScratchDirectory() {
    std::error_code ec;
    fs::current_path(previous, ec);
  }
  fs::path previous;
};

struct Setup : bench::TestProgram {
  Setup() : TestProgram(bench::Quiet()) {}
  ScratchDirectory dir;
};

// A whole memory file whose names differ from memo to memo.
void WriteMemoryFile(const fs::path& path, int memo) {
  std::string bytes(kMemoryFileLength, static_cast<char>('a' + memo));
  for (int user = 1; user <= kUsers; ++user)
    for (int bank = 1; bank <= kBanksPerUser; ++bank) {
      const int b = BankInQuarter(bank);
      std::string name =
          "Bank " + std::to_string(memo) + "-" + std::to_string((user - 1) * kBanksPerUser + bank);
      name.resize(kNameLength, ' ');
      bytes.replace(static_cast<std::size_t>(BankNameOffset(user, bank)), kNameLength, name);
      for (int s = 1; s <= kSoundsPerBank; ++s) {
        std::string sound =
            "Sound " + std::to_string(memo) + "." + std::to_string(b) + "." + std::to_string(s);
        sound.resize(kNameLength, ' ');
        bytes.replace(static_cast<std::size_t>(RecordOffset(user, bank, s)), kNameLength, sound);
      }
    }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void LoadMemos(Setup& s, int count) {
  for (int m = 1; m <= count; ++m)
    WriteMemoryFile(s.dir.path / ("M" + std::to_string(m) + ".tm"), m);
  std::string setup = " " + std::to_string(count) + " \r\n";
  for (int m = 1; m <= count; ++m) setup += "M" + std::to_string(m) + ".tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  std::ofstream(s.dir.path / "TEN.SET", std::ios::binary) << setup;
}

// Changed cells between two frames, the runs they form on their rows, and the byte floor.
struct FrameDiff {
  long cells = 0, runs = 0, floorBytes = 0;
};

long Utf8Length(std::uint8_t byte) {
  char32_t c = Cp850Glyph(byte);
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

FrameDiff Diff(const TextScreen& before, const TextScreen& after) {
  FrameDiff d;
  for (int row = 1; row <= kScreenRows; ++row) {
    bool inRun = false;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& a = before.At(row, column);
      const Cell& b = after.At(row, column);
      if (a == b) {
        inRun = false;
        continue;
      }
      ++d.cells;
      d.floorBytes += Utf8Length(b.ch);
      if (!inRun) {
        ++d.runs;
        d.floorBytes += 1;  // the least a cursor motion costs (a line feed, a backspace)
      }
      inRun = true;
    }
  }
  return d;
}

long FullRepaintBytes(const TextScreen& screen) {
  long bytes = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    bytes += 4 + (row >= 10 ? 2 : 1) + 1;
    for (int column = 1; column <= kScreenColumns; ++column)
      bytes += Utf8Length(screen.At(row, column).ch);
  }
  return bytes;
}

// With VELMORANT_DEMO_DIR set (a directory written by make_demo), on its DEMO.SET, so that the
// floor belongs to the same names as a measurement on the terminal.
void CellsChangedByKey(benchmark::State& bench, const char* key) {
  Setup s;
  if (const char* demo = std::getenv("VELMORANT_DEMO_DIR"); demo && *demo) {
    for (const auto& entry : fs::directory_iterator(demo))
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), s.dir.path / entry.path().filename());
    s.console.Type({"DEMO", "RET"});
  } else {
    LoadMemos(s, 3);
    s.console.Type({"TEN", "RET"});
  }
  LoadSetup(s.program);
  FrameDiff diff;
  long full = 0;
  for (auto _ : bench) {
    EditorState& e = s.state.editor;
    e.memo = e.user = e.bank = e.sound = 1;
    DrawEditScreen(s.program);
    TextScreen before = s.console.Screen();
    HandleEditKey(s.program, key);
    DrawEditScreen(s.program);
    diff = Diff(before, s.console.Screen());
    full = FullRepaintBytes(s.console.Screen());
  }
  bench.counters["changed_cells"] = static_cast<double>(diff.cells);
  bench.counters["runs"] = static_cast<double>(diff.runs);
  bench.counters["floor_bytes"] = static_cast<double>(diff.floorBytes);
  bench.counters["full_repaint_bytes"] = static_cast<double>(full);
}

void ProofCellsDownKey(benchmark::State& bench) {
  CellsChangedByKey(bench, "DN");
}
void ProofCellsMemoSwitch(benchmark::State& bench) {
  CellsChangedByKey(bench, "m");
}
BENCHMARK(ProofCellsDownKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProofCellsMemoSwitch)->Unit(benchmark::kMicrosecond);

// The least a full redraw costs: every cell of the model written once, row by row.
void ProofModelFill(benchmark::State& bench) {
  TextScreen screen;
  const std::string row(kScreenColumns, 'x');
  for (auto _ : bench) {
    screen.Clear();
    for (int r = 1; r <= kScreenRows; ++r) {
      screen.Locate(r, 1);
      screen.Write(r == kScreenRows ? std::string_view(row).substr(0, kScreenColumns - 1) : row);
    }
    benchmark::DoNotOptimize(screen.At(kScreenRows, 1));
  }
}
BENCHMARK(ProofModelFill)->Unit(benchmark::kMicrosecond);

void ProofLoadSetupTenMemos(benchmark::State& bench) {
  Setup s;
  LoadMemos(s, 10);
  long loads = 0;
  for (auto _ : bench) {
    s.console.Type({"TEN", "RET"});
    LoadSetup(s.program);
    ++loads;
  }
  const double memos = static_cast<double>(loads) * 10;
  bench.counters["opens_per_memo"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kOpen)) / memos;
  bench.counters["reads_per_memo"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kRead)) / memos;
  bench.counters["closes_per_memo"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kClose)) / memos;
  bench.counters["bytes_read_per_memo"] = static_cast<double>(s.faults.BytesRead()) / memos;
  bench.counters["listing_calls_per_load"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kList)) / static_cast<double>(loads);
  if (s.state.memoTable.memoCount != 10) bench.SkipWithError("the setup did not load ten memos");
}
BENCHMARK(ProofLoadSetupTenMemos)->Unit(benchmark::kMillisecond);

// Gives the data of every record of a memory file bytes of its own (memo and record number),
// so that no two records of the ten memos hold the same data.
void StampRecords(const fs::path& path, int memo) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (int user = 1; user <= 2; ++user)
    for (int bank = 1; bank <= 16; ++bank)
      for (int sound = 1; sound <= 8; ++sound) {
        const auto at = static_cast<std::size_t>(RecordPosition(user, bank, sound) - 1 + 16);
        const int index = SoundIndex(user, bank, sound);
        bytes[at] = static_cast<char>(memo);
        bytes[at + 1] = static_cast<char>(index & 0xff);
        bytes[at + 2] = static_cast<char>(index >> 8);
      }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ProofFindSameSoundTenMemos(benchmark::State& bench) {
  Setup s;
  LoadMemos(s, 10);
  for (int m = 1; m <= 10; ++m) StampRecords(s.dir.path / ("M" + std::to_string(m) + ".tm"), m);
  s.console.Type({"TEN", "RET"});
  LoadSetup(s.program);
  if (s.state.memoTable.memoCount != 10) bench.SkipWithError("the setup did not load ten memos");
  s.faults.Reset();
  long runs = 0;
  for (auto _ : bench) {
    EditorState& e = s.state.editor;
    e.memo = e.user = e.bank = e.sound = 1;
    FindSameSound(s.program);
    s.console.ClearSounds();
    ++runs;
  }
  if (s.state.editor.sound != 1 || s.state.editor.sameSoundHit)
    bench.SkipWithError("F3 found a sound where none has the same data");
  const double memos = static_cast<double>(runs) * 10;
  bench.counters["opens_per_memo"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kOpen)) / memos;
  bench.counters["reads_per_memo"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kRead)) / memos;
  bench.counters["closes_per_memo"] =
      static_cast<double>(s.faults.Calls(bench::FsCall::kClose)) / memos;
  bench.counters["writes"] = static_cast<double>(s.faults.Calls(bench::FsCall::kWrite));
  bench.counters["bytes_read_per_memo"] = static_cast<double>(s.faults.BytesRead()) / memos;
}
BENCHMARK(ProofFindSameSoundTenMemos)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorant
