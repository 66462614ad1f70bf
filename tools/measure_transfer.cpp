// The file calls of the sound transfers, counted on real memory files:
//   - one Copy Sound from A.tm;
//   - one Swap Sound between A.tm (the buffer's origin) and B.tm (the cursor's file),
//     including the re-read of the buffer that ends it.
//
//   measure_transfer DIR           writes DIR/A.tm and DIR/B.tm, runs both and prints the
//                                  counts of this program's file layer
//   measure_transfer DIR copy      only the Copy Sound, on the files already in DIR
//   measure_transfer DIR swap      only the Swap Sound (the buffer's origin is set without
//                                  reading it, as a Copy Sound would have set it)
//
// The single-operation forms are for a system-call tracer that counts only the calls on the
// two memory files, e.g. strace -c -P DIR/A.tm -P DIR/B.tm.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/transfer.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/virtual_console.h"
#include "shell/program.h"

namespace {

using namespace velmorant;

// Passes every call on and counts them by kind.
class CountingFileSystem : public PosixFileSystem {
 public:
  int opens = 0, reads = 0, writes = 0, syncs = 0, closes = 0;
  long long bytesRead = 0, bytesWritten = 0;

  int Open(const std::string& path, int flags, mode_t mode) override {
    ++opens;
    return PosixFileSystem::Open(path, flags, mode);
  }
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override {
    ++reads;
    long n = PosixFileSystem::ReadAt(fd, buffer, count, offset);
    if (n > 0) bytesRead += n;
    return n;
  }
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override {
    ++writes;
    long n = PosixFileSystem::WriteAt(fd, buffer, count, offset);
    if (n > 0) bytesWritten += n;
    return n;
  }
  int Sync(int fd) override {
    ++syncs;
    return PosixFileSystem::Sync(fd);
  }
  int Close(int fd) override {
    ++closes;
    return PosixFileSystem::Close(fd);
  }
  void Reset() { *this = CountingFileSystem(); }
  void Print(const char* what) const {
    std::printf("%-11s open %d  read %d (%lld bytes)  write %d (%lld bytes)  flush %d  close %d\n",
                what, opens, reads, bytesRead, writes, bytesWritten, syncs, closes);
  }
};

class NoPrinter : public Printer {
 public:
  void Print(const std::string&) override {}
};

void WriteMemoryFile(const std::filesystem::path& path, unsigned char fill) {
  std::vector<char> bytes(262144, static_cast<char>(fill));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: measure_transfer DIR [copy|swap]\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    const std::string only = argc == 3 ? argv[2] : "";
    if (only.empty()) {
      std::filesystem::create_directories(dir);
      WriteMemoryFile(dir / "A.tm", 0x11);
      WriteMemoryFile(dir / "B.tm", 0x22);
    }

    VirtualConsole console;
    CountingFileSystem files;
    Drives drives(files, std::vector<std::string>{});
    FixedClock clock(Date{1, 1, 2026});
    NoPrinter printer;
    ProgramState state;
    Program p{console, files, drives, clock, printer, state};
    state.memoTable.memoCount = 2;
    state.memoTable.memos[1].fileName = (dir / "A.tm").string();
    state.memoTable.memos[2].fileName = (dir / "B.tm").string();

    // Copy: user 1, bank 3, sound 2 of A.tm.
    state.editor = EditorState{};
    state.editor.memo = 1;
    state.editor.bank = 3;
    state.editor.sound = 2;
    if (only == "swap") {
      CopyBuffer& b = state.copyBuffer;
      b.originMemo = 1;
      b.originUser = 1;
      b.originBank = 3;
      b.originSound = 2;
      b.originFile = state.memoTable.memos[1].fileName;
    } else {
      CopySound(p);
      files.Print("Copy Sound");
      if (only == "copy") return 0;
    }

    // Swap: the cursor on user 2, bank 12, sound 7 of B.tm, the buffer's origin in A.tm.
    files.Reset();
    state.editor.memo = 2;
    state.editor.user = 2;
    state.editor.bank = 12;
    state.editor.sound = 7;
    SwapSound(p);
    files.Print("Swap Sound");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "measure_transfer: %s\n", e.what());
    return 1;
  }
}
