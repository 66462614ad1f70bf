#pragma once
// A program run against the virtual console in a scratch working directory of its own.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/virtual_console.h"
#include "store/program.h"
#include "support/fault_fs.h"

namespace velmorant {

// Positions print as {memo,user,bank,sound}, in failure messages and traces.
std::ostream& operator<<(std::ostream& out, const Position& at);

}  // namespace velmorant

namespace velmorant::testing {

// The tests' one printer: it keeps every job (or fails with a chosen code). A benchmark that
// prints a million jobs keeps none and only counts them.
class RecordingPrinter : public Printer {
 public:
  void Print(const std::string& job) override;
  std::vector<std::string> jobs;
  int failWith = 0;
  bool keepJobs = true;
  long long printed = 0;  // jobs taken, kept or not
};

using Bytes = std::vector<std::uint8_t>;

// The one rig of the tests, benchmarks, tools and fuzz targets: the program on a virtual
// console, its file calls through the fault-injecting, counting layer `faults`, a printer that
// keeps its jobs, a fixed date. By default the file layer under `faults` is the real one and
// the program works in a scratch directory of its own (made the current directory, removed at
// the end, with folders beside it for the removable media and the journal).
class TestProgram {
 public:
  struct Options {
    // The file layer under `faults`; the real one (`files`) when null.
    FileSystem* files = nullptr;
    // Without a scratch directory the current directory stays as it is, there are no media
    // and no journal folder, and nothing is made on the disk.
    bool scratchDirectory = true;
    Date today{7, 3, 2026};
    // The printer the program prints on; the recording one (`printer`) when null.
    Printer* printer = nullptr;
    // For benchmarks and fuzz targets, which make millions of calls: `faults` keeps no trace
    // (it still counts) and `printer` keeps no jobs (it still counts them).
    bool quiet = false;
  };

 private:
  Options options_;
  std::filesystem::path dir_;
  std::filesystem::path previousDir_;

 public:
  TestProgram();
  explicit TestProgram(Options options);
  ~TestProgram();
  TestProgram(const TestProgram&) = delete;
  TestProgram& operator=(const TestProgram&) = delete;

  // Runs the whole program (start-up, menu, exit) until the key script runs out.
  void Run();
  // Runs the main menu (or the whole program) until it returns; false when the key script ran
  // out first.
  bool RunMenu();
  bool RunWhole();
  // Runs one function of the program until it returns or the key script runs out.
  template <typename F>
  void Call(F&& function) {
    try {
      function(program);
    } catch (const InputEnded&) {
    }
  }

  // The scratch directory (the program's current directory while the test runs).
  const std::filesystem::path& Dir() const { return dir_; }
  // The directory that stands for the removable media of the user (drive A is its first entry).
  std::filesystem::path MediaRoot() const {
    return dir_.parent_path() / (dir_.filename().string() + "-media");
  }
  // The program's state directory (XDG_STATE_HOME): the journal is in its "velmorant" folder.
  // Outside the scratch directory, so that snapshots of that one never see it.
  std::filesystem::path StateHome() const {
    return dir_.parent_path() / (dir_.filename().string() + "-state");
  }
  std::filesystem::path JournalFile() const { return StateHome() / "velmorant" / "journal"; }
  // A fresh program state, as the next run of the program starts with (same journal).
  void Restart();

  // Text of a screen row (bytes), columns first to last.
  std::string Row(int row, int first = 1, int last = 80) const;
  Cell At(int row, int column) const { return console.Screen().At(row, column); }

  // The file layer under `faults`.
  FileSystem& Layer() { return options_.files ? *options_.files : files; }

  // Puts the memory file of that name (relative to the scratch directory) into the tables as
  // `memo`, its names read by the program's own loader (ReadMemoNames) through the file layer
  // under `faults` (so neither counted nor failed); the loader draws on a console of its own, so
  // this console's screen, frames and sounds stay as they were. The memo count grows to `memo` when
  // it is below.
  void LoadNames(int memo, const std::string& fileName);
  // Writes MakeMemoryFile(seed) under the name, then loads it as `memo`; returns the bytes.
  Bytes PutMemo(int memo, const std::string& fileName, int seed);

  static void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
  static void WriteText(const std::filesystem::path& path, const std::string& text);
  // Writes a setup file that names `memoFiles` as memos 1, 2, ..., its 36 other entries 0.
  static void WriteSetup(const std::filesystem::path& path,
                         const std::vector<std::string>& memoFiles);
  static Bytes ReadFile(const std::filesystem::path& path);
  static std::string ReadText(const std::filesystem::path& path);

  VirtualConsole console;
  PosixFileSystem files;  // the real file layer
  FaultyFileSystem faults;
  Drives drives;
  FixedClock clock;
  RecordingPrinter printer;
  ProgramState state;
  Program program;
};

// A record whose every byte is the one given.
SoundRecord RecordOf(std::uint8_t byte);
// The record that starts at a 1-based position of a file's bytes.
SoundRecord RecordAt(const Bytes& file, long long position);

// A memory file of 262,144 bytes whose every byte is a function of its offset and a seed, with
// readable names written into the bank-name and record-name fields.
Bytes MakeMemoryFile(int seed);
// The name written by MakeMemoryFile for a bank or a sound (16 bytes).
std::string BankNameFor(int seed, int user, int bank);
std::string SoundNameFor(int seed, int user, int bank, int sound);

// The first error screen among the screens of a run: the failure code it shows (-1 when none
// is one) and whether the main menu came right after it.
struct ErrorScreenSeen {
  int code = -1;
  bool menuAfter = false;
};
ErrorScreenSeen FirstErrorScreen(const std::vector<TextScreen>& screens);

}  // namespace velmorant::testing
