#pragma once
// The set-up of the tools that measure changes between two memory files: the files A.tm and
// B.tm written whole, and the program on a virtual console with them as memos 1 and 2.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/memory_layout.h"
#include "support/quiet_program.h"

namespace velmorant::tools {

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
struct TwoMemosProgram : testing::QuietProgram<Files> {
  explicit TwoMemosProgram(const std::filesystem::path& dir)
      : testing::QuietProgram<Files>(Date{1, 1, 2026}) {
    MemoTable& memos = this->state.memoTable;
    memos.memoCount = 2;
    memos.memos[1].fileName = (dir / "A.tm").string();
    memos.memos[2].fileName = (dir / "B.tm").string();
  }
};

}  // namespace velmorant::tools
