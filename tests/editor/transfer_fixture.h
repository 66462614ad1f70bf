#pragma once
// Shared pieces of the copy-buffer, lock, search and compare tests: records inside memory-file
// images, the cursor and the name tables, and a program whose every file call is recorded
// (with the message row and the number of sounds made at that moment) and can be made to fail,
// and whose message row is kept at every pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/virtual_console.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

// Parameterised cases print as their label in failure messages. (Declared in the unnamed
// namespace of each test file, where the cases live, so that the test framework finds it.)
template <class Case>
requires requires(const Case& c) {
  c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.label;
}

}  // namespace
}  // namespace velmorant

namespace velmorant::transfer_testing {

using testing::Bytes;
using testing::TestProgram;

// The 713 bytes of a record inside a whole memory-file image.
inline Bytes RecordIn(const Bytes& file, int user, int bank, int sound) {
  const auto first = file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1);
  return Bytes(first, first + kRecordLength);
}

// The copy buffer's record as bytes: none while it holds no record.
inline Bytes BufferBytes(const CopyBuffer& buffer) {
  return buffer.Sound() ? Bytes(buffer.Sound()->begin(), buffer.Sound()->end()) : Bytes();
}

inline void PutRecord(Bytes& file, int user, int bank, int sound, const Bytes& record) {
  std::copy(record.begin(), record.end(),
            file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1));
}

inline void PlaceCursor(ProgramState& state, int memo, int user, int bank, int sound) {
  state.editor.MoveTo({memo, user, bank, sound});
}

inline std::string& NameAt(ProgramState& state, int memo, int user, int bank, int sound) {
  return state.memoTable.memos[static_cast<std::size_t>(memo)]
      .soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))];
}

// One call of the file layer, with what the console showed and sounded when it was made.
struct FsEvent {
  // "open", "read", "write", "sync", "close", "rename", "unlink", "list"; on the journal
  // "journal open", "journal write" ..., and "journal folder sync" for its folder's flush
  // after the journal file was made
  std::string call;
  long long offset = 0;
  std::size_t count = 0;
  std::string messageRow;   // row 23 of the screen at the call
  std::size_t soundsSoFar;  // beeps, tones and pauses made before the call
  int framesSoFar;          // frames presented on the terminal before the call
};

// A test program (its file calls through the fault-injecting layer, to fail a chosen call)
// with every file call recorded as an FsEvent and the message row kept at every pause.
struct ObservedProgram {
  ObservedProgram() {
    fs.onCall = [this](const testing::FsCallRecord& r) {
      const std::string name = testing::FsCallName(r.kind);
      const bool folder = r.kind == testing::FsCall::kSync && r.fd < 0 &&
                          r.path == t.JournalFile().parent_path().string();
      events.push_back({folder         ? "journal folder sync"
                        : OnJournal(r) ? "journal " + name
                                       : name,
                        r.offset, r.count, t.console.Screen().Text(23), t.console.Sounds().size(),
                        t.console.Frames()});
    };
    t.console.atPause = [this] { rowsAtPause.push_back(t.console.Screen().Text(23)); };
  }
  ObservedProgram(const ObservedProgram&) = delete;
  ObservedProgram& operator=(const ObservedProgram&) = delete;

  // Whether a call works on the journal (named "journal open", "journal write", ...): its path
  // is the journal file, or its descriptor was opened so.
  bool OnJournal(const testing::FsCallRecord& r) const {
    if (r.kind == testing::FsCall::kOpen) return r.path == t.JournalFile().string();
    const auto& trace = fs.Trace();
    for (auto it = trace.rbegin(); it != trace.rend(); ++it)
      if (it->kind == testing::FsCall::kOpen && it->fd == r.fd)
        return it->path == t.JournalFile().string();
    return false;
  }

  std::size_t Count(const std::string& call) const {
    std::size_t n = 0;
    for (const FsEvent& e : events) n += e.call == call ? 1 : 0;
    return n;
  }

  TestProgram t;
  testing::FaultyFileSystem& fs = t.faults;
  Program& p = t.program;
  std::vector<FsEvent> events;
  std::vector<std::string> rowsAtPause;
};

// A test on an ObservedProgram, with short names for its parts.
struct ObservedTest : ::testing::Test {
  ObservedProgram o;
  TestProgram& t = o.t;
  VirtualConsole& console = t.console;
  Program& p = o.p;
};

// Memo 1 from A.tm (seed 11), memo 2 from B.tm (seed 22), on an ObservedProgram.
struct TwoMemosTest : ObservedTest {
  Bytes a = t.PutMemo(1, "A.tm", 11);
  Bytes b = t.PutMemo(2, "B.tm", 22);
};

// Memos 1-3 from A.tm, B.tm and C.tm (seeds 11, 22 and 33, so no two records hold the same
// data), on an ObservedProgram.
struct ThreeMemosTest : ObservedTest {
  std::vector<Bytes> files{
      {}, t.PutMemo(1, "A.tm", 11), t.PutMemo(2, "B.tm", 22), t.PutMemo(3, "C.tm", 33)};
  const char* names[4] = {"", "A.tm", "B.tm", "C.tm"};

  Bytes& File(int memo) { return files[static_cast<std::size_t>(memo)]; }
  // Gives the record at `to` the data of the record at `from` and a name of its own, in its
  // file and in the name table.
  void CopyData(const Position& from, const Position& to, const std::string& name) {
    Bytes record = RecordIn(File(from.memo), from.user, from.bank, from.sound);
    std::copy(name.begin(), name.end(), record.begin());
    PutRecord(File(to.memo), to.user, to.bank, to.sound, record);
    TestProgram::WriteFile(t.Dir() / names[to.memo], File(to.memo));
    NameAt(t.state, to.memo, to.user, to.bank, to.sound) = name;
  }
};

// Names the cases of a parameterised test after their `label`.
struct ByLabel {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return info.param.label;
  }
};

// Row 23 as it reads with the text on it.
inline std::string MessageRow(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// The offset of the first byte in which two file images differ, or -1 when they are equal
// (a whole-file EXPECT_EQ would print a quarter of a megabyte).
inline long long FirstDifference(const Bytes& a, const Bytes& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long long>(i);
  return a.size() == b.size() ? -1 : static_cast<long long>(n);
}

// The bytes of the file that a memo is loaded from, as they are now.
inline Bytes FileOf(TestProgram& t, int memo) {
  return TestProgram::ReadFile(t.Dir() /
                               t.state.memoTable.memos[static_cast<std::size_t>(memo)].fileName);
}

// Two memos from two files, A.tm (seed 11) and B.tm (seed 22).
struct TransferMemos : TwoMemosTest {
  void At(const Position& at) { t.state.editor.MoveTo(at); }
  Bytes& Image(int memo) { return memo == 1 ? a : b; }
};

// Memo 3 is loaded from the same file as memo 1.
struct TransferThreeMemos : TransferMemos {
  TransferThreeMemos() { t.LoadNames(3, "A.tm"); }
  Bytes& ImageOfMemo(int memo) { return memo == 2 ? b : a; }
};

}  // namespace velmorant::transfer_testing
