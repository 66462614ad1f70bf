// Figures of the memo store, measured on real files in a scratch directory:
//   - the file calls and bytes read by one ReadMemoNames (a memo's 32 bank and 256 sound names);
//   - the time of a LoadSetup that reloads ten memos.
//
//   store_figures [RUNS]       (RUNS timed setup loads, 20 by default)

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/virtual_console.h"
#include "store/load_memo.h"
#include "store/memory_layout.h"
#include "store/program.h"
#include "store/setup_file.h"
#include "support/test_program.h"

namespace {

using namespace velmorant;

using velmorant::testing::FaultyFileSystem;
using velmorant::testing::FsCall;
using velmorant::testing::TestProgram;

long long CallsOf(const FaultyFileSystem& files, FsCall kind) {
  return static_cast<long long>(files.Calls(kind));
}

// Binary mode keeps the CR LF pairs and the random bytes exactly as given, and truncation replaces
// a file that already exists.
void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // A count of zero, a negative one or text that atoi reads as 0 becomes 1, so the list of times
  // is never empty when its front, middle and back are read below.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  // mkdtemp overwrites the six X's with the name it made, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/store-figures-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  // The memo names used below are relative, so they resolve only while this is the working
  // directory.
  std::filesystem::current_path(dir);

  // The fixed seed gives the same file contents on every run, which keeps the figures comparable.
  std::mt19937 random(1);
  std::string setup = " 10 \r\n";
  for (int m = 1; m <= 10; ++m) {
    std::vector<char> bytes(velmorant::kMemoryFileLength);
    for (char& b : bytes) b = static_cast<char>(random());
    std::string name = "memo" + std::to_string(m) + ".tm";
    WriteBytes(dir / name, bytes);
    setup += name + "\r\n";
  }
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  WriteBytes(dir / "TEN.SET", std::vector<char>(setup.begin(), setup.end()));

  TestProgram::Options quiet;
  quiet.scratchDirectory = false;
  quiet.today = Date{1, 1, 2026};
  quiet.quiet = true;
  TestProgram program(quiet);
  VirtualConsole& console = program.console;
  FaultyFileSystem& files = program.faults;
  ProgramState& state = program.state;
  Program& p = program.program;

  state.memoTable.memoCount = 1;
  state.memoTable.memos[1].fileName = "memo1.tm";
  state.editor.memo = 1;
  ReadMemoNames(p);  // once to warm the page cache
  // Drops the counts of the warming pass, so the line printed covers one call.
  files.Reset();
  ReadMemoNames(p);
  std::printf("ReadMemoNames: %lld open, %lld reads, %lld bytes read, %lld writes, %lld close\n",
              CallsOf(files, FsCall::kOpen), CallsOf(files, FsCall::kRead), files.BytesRead(),
              CallsOf(files, FsCall::kWrite), CallsOf(files, FsCall::kClose));

  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    // The keys are queued before the timer starts, so LoadSetup finds its answer waiting.
    console.Type({"TEN", "RET"});
    // Resetting in each round leaves the counts of the last load alone after the loop, while the
    // times cover every round.
    files.Reset();
    auto start = std::chrono::steady_clock::now();
    LoadSetup(p);
    auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  // Sorting puts the minimum first and the maximum last. With 20 runs the median is element 10,
  // the upper of the two middle times.
  std::sort(ms.begin(), ms.end());
  std::printf(
      "LoadSetup of ten memos (%d runs, warm cache): median %.3f ms, min %.3f ms, "
      "max %.3f ms; per load %lld opens, %lld reads, %lld bytes read\n",
      runs, ms[ms.size() / 2], ms.front(), ms.back(), CallsOf(files, FsCall::kOpen),
      CallsOf(files, FsCall::kRead), files.BytesRead());

  // Steps out of the scratch directory before deleting it, so the process is not left in a removed
  // working directory.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
