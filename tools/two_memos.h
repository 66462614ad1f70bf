#pragma once
// The set-up of the tools that measure changes between two memory files: the files A.tm and
// B.tm written whole, and the program on a virtual console with them as memos 1 and 2.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/printer.h"
#include "platform/virtual_console.h"
#include "store/memory_layout.h"
#include "store/program.h"

namespace velmorant::tools {

class NoPrinter : public Printer {
 public:
  void Print(const std::string&) override {}
};

// A whole memory file of one byte value.
inline void WriteMemoryFile(const std::filesystem::path& path, unsigned char fill) {
  std::vector<char> bytes(kMemoryFileLength, static_cast<char>(fill));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The program over the file layer `Files`, dated 1.1.2026, with DIR/A.tm as memo 1 and DIR/B.tm
// as memo 2 (neither read yet).
template <class Files>
struct TwoMemosProgram {
  explicit TwoMemosProgram(const std::filesystem::path& dir) {
    state.memoTable.memoCount = 2;
    state.memoTable.memos[1].fileName = (dir / "A.tm").string();
    state.memoTable.memos[2].fileName = (dir / "B.tm").string();
  }
  TwoMemosProgram(const TwoMemosProgram&) = delete;
  TwoMemosProgram& operator=(const TwoMemosProgram&) = delete;

  VirtualConsole console;
  Files files;
  Drives drives{files, std::vector<std::string>{}};
  FixedClock clock{Date{1, 1, 2026}};
  NoPrinter printer;
  ProgramState state;
  Program p{console, files, drives, clock, printer, state};
};

}  // namespace velmorant::tools
