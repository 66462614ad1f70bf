// The file calls of the sound transfers, counted on real memory files:
//   - one Copy Sound from A.tm;
//   - one Swap Sound between A.tm (the buffer's origin) and B.tm (the cursor's file),
//     including the re-read of the buffer that ends it;
//   - one Insert Sound into B.tm;
//   - one Insert Sound of a whole bank into B.tm (its name and eight records, one change).
// The journal is in DIR/state/velmorant unless "nojournal" is given.
//
//   measure_transfer DIR           writes DIR/A.tm and DIR/B.tm, makes the journal's folder,
//                                  runs copy and swap and prints the counts of this program's
//                                  file layer
//   measure_transfer DIR copy      only the Copy Sound, on the files already in DIR
//   measure_transfer DIR swap      only the Swap Sound (the buffer's origin is set without
//                                  reading it, as a Copy Sound would have set it)
//   measure_transfer DIR insert    only the Insert Sound (the buffer holds a record)
//   measure_transfer DIR insertbank  only the Insert Sound on the whole-bank mark (the buffer
//                                  holds a bank)
//   ... nojournal                  the same without the journal
//
// The single-operation forms are for a system-call tracer that counts only the calls on the
// two memory files and the journal, e.g.
//   strace -c -P DIR/A.tm -P DIR/B.tm -P DIR/state/velmorant/journal.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/bank_transfer.h"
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

using velmorant::testing::FaultyFileSystem;
using velmorant::testing::FsCall;

void PrintCounts(const char* what, const FaultyFileSystem& files) {
  auto calls = [&files](FsCall kind) { return static_cast<long long>(files.Calls(kind)); };
  std::printf(
      "%-11s open %lld  read %lld (%lld bytes)  write %lld (%lld bytes)  flush %lld  close %lld\n",
      what, calls(FsCall::kOpen), calls(FsCall::kRead), files.BytesRead(), calls(FsCall::kWrite),
      files.BytesWritten(), calls(FsCall::kSync), calls(FsCall::kClose));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: measure_transfer DIR [copy|swap|insert|insertbank] [nojournal]\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    const std::string only = argc >= 3 ? argv[2] : "";
    const bool journal = argc < 4 || std::string(argv[3]) != "nojournal";
    const std::filesystem::path journalFolder = dir / "state" / "velmorant";
    if (only.empty()) {
      std::filesystem::create_directories(journalFolder);
      tools::WriteMemoryFile(dir / "A.tm", 0x11);
      tools::WriteMemoryFile(dir / "B.tm", 0x22);
    }

    tools::TwoMemosProgram setup(dir);
    FaultyFileSystem& files = setup.faults;
    ProgramState& state = setup.state;
    Program& p = setup.program;
    if (journal) state.journal.directory = journalFolder.string();

    // Copy: user 1, bank 3, sound 2 of A.tm.
    state.editor = EditorState{};
    state.editor.memo = 1;
    state.editor.bank = 3;
    state.editor.sound = 2;
    if (only == "insert") {
      CopyBuffer& b = state.copyBuffer;
      b.TakeOrigin({1, 1, 3, 2}, b.name, state.memoTable.memos[1].fileName);
      b.HoldSound(SoundRecord{});
      state.editor.MoveTo({2, 2, 12, 7});
      InsertSound(p);
      PrintCounts("Insert Sound", files);
      return 0;
    }
    if (only == "insertbank") {
      CopyBuffer& b = state.copyBuffer;
      b.TakeOrigin({1, 1, 3, kWholeBank}, b.name, state.memoTable.memos[1].fileName);
      b.HoldBank(BankRecords{});
      state.editor.MoveTo({2, 2, 12, kWholeBank});
      InsertBank(p);
      PrintCounts("Insert Bank", files);
      return 0;
    }
    if (only == "swap") {
      CopyBuffer& b = state.copyBuffer;
      b.TakeOrigin({1, 1, 3, 2}, b.name, state.memoTable.memos[1].fileName);
    } else {
      CopySound(p);
      PrintCounts("Copy Sound", files);
      if (only == "copy") return 0;
    }

    // Swap: the cursor on user 2, bank 12, sound 7 of B.tm, the buffer's origin in A.tm.
    files.Reset();
    state.editor.memo = 2;
    state.editor.user = 2;
    state.editor.bank = 12;
    state.editor.sound = 7;
    SwapSound(p);
    PrintCounts("Swap Sound", files);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "measure_transfer: %s\n", e.what());
    return 1;
  }
}
