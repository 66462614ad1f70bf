#pragma once
// The set-up of the tools that measure changes between two memory files: the files A.tm and
// B.tm written whole, and the program on a virtual console with them as memos 1 and 2.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/memory_layout.h"
#include "support/test_program.h"

namespace velmorant::tools {

// A whole memory file of one byte value.
inline void WriteMemoryFile(const std::filesystem::path& path, unsigned char fill) {
  std::vector<char> bytes(kMemoryFileLength, static_cast<char>(fill));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The program as the test rig runs it, quiet (its fault layer counts the file calls over the
// real files but keeps no trace), dated 1.1.2026, with DIR/A.tm as memo 1 and DIR/B.tm as
// memo 2 (neither read yet).
struct TwoMemosProgram : testing::TestProgram {
  explicit TwoMemosProgram(const std::filesystem::path& dir) : TestProgram(QuietOptions()) {
    MemoTable& memos = state.memoTable;
    memos.memoCount = 2;
    memos.memos[1].fileName = (dir / "A.tm").string();
    memos.memos[2].fileName = (dir / "B.tm").string();
  }
  static Options QuietOptions() {
    Options options;
    options.scratchDirectory = false;
    options.today = Date{1, 1, 2026};
    options.quiet = true;
    return options;
  }
};

}  // namespace velmorant::tools
