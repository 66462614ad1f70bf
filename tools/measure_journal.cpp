// The change journal's size after 1,000 changes made the program's way (each entry flushed,
// each commit mark appended): 1,000 Insert Sounds, and 1,000 Swap Sounds between two files.
//
//   measure_journal DIR    writes DIR/A.tm and DIR/B.tm, makes the changes with the journal in
//                          DIR/inserts/velmorant and DIR/swaps/velmorant, and prints
//                          "inserts BYTES ENTRIES" and "swaps BYTES ENTRIES"
//
// DIR/inserts is then a state folder (XDG_STATE_HOME) with a journal of 1,000 entries, for a
// start-up figure.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/transfer.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/virtual_console.h"
#include "store/memory_layout.h"
#include "store/program.h"
#include "two_memos.h"

namespace {

using namespace velmorant;
namespace fs = std::filesystem;

// Makes 1,000 changes with the journal in `state`/velmorant; prints its size and entries.
void Measure(const fs::path& dir, const char* what, const fs::path& state, bool swap) {
  tools::TwoMemosProgram setup(dir);
  PosixFileSystem& files = setup.files;
  ProgramState& st = setup.state;
  Program& p = setup.program;
  st.journal.directory = (state / "velmorant").string();
  std::string notice;
  OpenJournal(files, st.journal, notice);
  CopyBuffer& b = st.copyBuffer;
  b.TakeOrigin({1, 1, 3, 2}, b.name, st.memoTable.memos[1].fileName);
  SoundRecord record{};
  record.fill(0x5A);
  b.HoldSound(record);
  for (int i = 0; i < 1000; ++i) {
    st.editor.MoveTo({2, 1 + i / 128 % 2, 1 + i / 8 % 16, 1 + i % 8});
    if (swap) {
      SwapSound(p);
    } else {
      InsertSound(p);
    }
  }
  FlushJournal(files, st.journal);
  std::printf("%s %lld %zu\n", what, static_cast<long long>(fs::file_size(st.journal.FilePath())),
              st.journal.fileEntries);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: measure_journal DIR\n");
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    tools::WriteMemoryFile(dir / "A.tm", 0x11);
    tools::WriteMemoryFile(dir / "B.tm", 0x22);
    Measure(dir, "inserts", dir / "inserts", false);
    Measure(dir, "swaps", dir / "swaps", true);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "measure_journal: %s\n", e.what());
    return 1;
  }
}
