#pragma once
// Shared pieces of the copy-buffer, lock, search and compare tests: memos put into the tables
// without the load dialog, a file layer that records every call (with the message row and
// the number of sounds made at that moment) and can fail one chosen write or flush, and a
// console that records the message row at every pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/virtual_console.h"
#include "store/memory_file.h"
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
using testing::MakeMemoryFile;
using testing::TestProgram;

// The 713 bytes of a record inside a whole memory-file image.
inline Bytes RecordIn(const Bytes& file, int user, int bank, int sound) {
  const auto first = file.begin() + (RecordPosition(user, bank, sound) - 1);
  return Bytes(first, first + kRecordLength);
}

inline void PutRecord(Bytes& file, int user, int bank, int sound, const Bytes& record) {
  std::copy(record.begin(), record.end(), file.begin() + (RecordPosition(user, bank, sound) - 1));
}

// Puts the memory file of that name (in the scratch directory) into the tables as `memo`,
// with the names read the way loading reads them (sound-name bytes below 32 as blanks).
// Returns the file's bytes.
inline Bytes LoadNames(TestProgram& t, int memo, const std::string& fileName) {
  const Bytes bytes = TestProgram::ReadFile(t.Dir() / fileName);
  Memo& m = t.state.memoTable.memos[static_cast<std::size_t>(memo)];
  m.fileName = fileName;
  for (int user = 1; user <= 2; ++user) {
    for (int bank = 1; bank <= 16; ++bank) {
      const auto b = bytes.begin() + (BankNamePosition(user, bank) - 1);
      m.bankNames[static_cast<std::size_t>(BankIndex(user, bank))] =
          std::string(b, b + kNameLength);
      for (int sound = 1; sound <= 8; ++sound) {
        const auto s = bytes.begin() + (RecordPosition(user, bank, sound) - 1);
        std::string name(s, s + kNameLength);
        for (char& c : name)
          if (static_cast<unsigned char>(c) < 32) c = ' ';
        m.soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))] = name;
      }
    }
  }
  if (memo > t.state.memoTable.memoCount) t.state.memoTable.memoCount = memo;
  return bytes;
}

// Writes the memory file of a seed and loads it as `memo`.
inline Bytes PutMemo(TestProgram& t, int memo, const std::string& fileName, int seed) {
  TestProgram::WriteFile(t.Dir() / fileName, MakeMemoryFile(seed));
  return LoadNames(t, memo, fileName);
}

inline void PlaceCursor(ProgramState& state, int memo, int user, int bank, int sound) {
  state.editor.memo = memo;
  state.editor.user = user;
  state.editor.bank = bank;
  state.editor.sound = sound;
}

inline std::string& NameAt(ProgramState& state, int memo, int user, int bank, int sound) {
  return state.memoTable.memos[static_cast<std::size_t>(memo)]
      .soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))];
}

// One call of the file layer as the observed file system saw it.
struct FsEvent {
  std::string call;  // "open", "read", "write", "sync", "close"
  long long offset = 0;
  std::size_t count = 0;
  std::string messageRow;   // row 23 of the screen at the call
  std::size_t soundsSoFar;  // beeps, tones and pauses made before the call
  int framesSoFar;          // frames presented on the terminal before the call
};

class ObservedFileSystem : public PosixFileSystem {
 public:
  explicit ObservedFileSystem(const VirtualConsole& console) : console_(console) {}

  std::vector<FsEvent> events;
  // The nth write or flush from now on fails with the errno instead of being made. A torn
  // write first makes half of the nth write and fails the call after it, as a disk that
  // fills up in the middle of a record does.
  int failWrite = 0;
  bool tornWrite = false;
  int failSync = 0;
  int failErrno = ENOSPC;
  int openDescriptors = 0;

  std::size_t Count(const std::string& call) const {
    std::size_t n = 0;
    for (const FsEvent& e : events) n += e.call == call ? 1 : 0;
    return n;
  }

  int Open(const std::string& path, int flags, mode_t mode) override {
    Note("open", 0, 0);
    int fd = PosixFileSystem::Open(path, flags, mode);
    if (fd >= 0) ++openDescriptors;
    return fd;
  }
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override {
    Note("read", offset, count);
    return PosixFileSystem::ReadAt(fd, buffer, count, offset);
  }
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override {
    Note("write", offset, count);
    if (failNext_) {
      failNext_ = false;
      return -failErrno;
    }
    if (failWrite > 0 && --failWrite == 0) {
      if (!tornWrite) return -failErrno;
      failNext_ = true;
      return PosixFileSystem::WriteAt(fd, buffer, count / 2, offset);
    }
    return PosixFileSystem::WriteAt(fd, buffer, count, offset);
  }
  int Sync(int fd) override {
    Note("sync", 0, 0);
    if (failSync > 0 && --failSync == 0) return -failErrno;
    return PosixFileSystem::Sync(fd);
  }
  int Close(int fd) override {
    Note("close", 0, 0);
    --openDescriptors;
    return PosixFileSystem::Close(fd);
  }

 private:
  void Note(const std::string& call, long long offset, std::size_t count) {
    events.push_back({call, offset, count, console_.Screen().Text(23), console_.Sounds().size(),
                      console_.Frames()});
  }
  const VirtualConsole& console_;
  bool failNext_ = false;
};

// A virtual console that keeps the message row as it stands at each pause.
class PauseWatchingConsole : public VirtualConsole {
 public:
  std::vector<std::string> rowsAtPause;
  std::optional<Key> WaitKey(int milliseconds) override {
    rowsAtPause.push_back(Screen().Text(23));
    return VirtualConsole::WaitKey(milliseconds);
  }
};

// A test program whose file layer is observed.
struct ObservedProgram {
  TestProgram t;
  ObservedFileSystem fs{t.console};
  Program p{t.console, fs, t.drives, t.clock, t.printer, t.state};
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

}  // namespace velmorant::transfer_testing
