/*
 * Wires the program to test doubles and supplies the files and names the tests expect. The
 * constructor builds the file layers, devices and state, then moves the process into a scratch
 * directory; the destructor moves it back and deletes what was made. The run methods turn
 * InputEnded, thrown when the key script is used up, into a normal return. Since the current
 * directory belongs to the whole process, two rigs with scratch directories should be nested, not
 * overlapped.
 */
#include "support/test_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "app/run.h"
#include "platform/failure.h"
#include "store/load_memo.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "support/known_offsets.h"

namespace velmorant {

std::ostream& operator<<(std::ostream& out, const Position& at) {
  return out << "{" << at.memo << "," << at.user << "," << at.bank << "," << at.sound << "}";
}

}  // namespace velmorant

namespace velmorant::testing {

namespace fs = std::filesystem;

// A chosen failure is thrown before anything is counted or kept, so a failed job leaves no mark in
// `printed` or `jobs`.
void RecordingPrinter::Print(const std::string& job) {
  if (failWith != 0) throw Failure(failWith);
  ++printed;
  if (keepJobs) jobs.push_back(job);
}

namespace {

fs::path MakeScratchDirectory() {
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
  // zero rather than the string itself.
  std::string pattern = (fs::temp_directory_path() / "velmorant-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  return fs::path(buffer.data());
}

}  // namespace

TestProgram::TestProgram() : TestProgram(Options{}) {}

// Members are initialised in the order of their declaration, and this list depends on it:
// MediaRoot() reads dir_, `faults` refers to `files`, and `program` refers to the members before
// it. Moving a declaration in the class can therefore break the set-up.
TestProgram::TestProgram(Options options)
    : options_(options),
      dir_(options.scratchDirectory ? MakeScratchDirectory() : fs::path()),
      previousDir_(options.scratchDirectory ? fs::current_path() : fs::path()),
      faults(options.files ? *options.files : files),
      drives(faults, options.scratchDirectory ? std::vector<std::string>{MediaRoot().string()}
                                              : std::vector<std::string>{}),
      clock(options.today),
      program{console, faults, drives, clock, options.printer ? *options.printer : printer, state} {
  faults.keepTrace = !options_.quiet;
  printer.keepJobs = !options_.quiet;
  if (!options_.scratchDirectory) return;
  // The media folder is made first; the journal folder is only named here, not created.
  fs::create_directories(MediaRoot());
  fs::current_path(dir_);
  state.journal.directory = (StateHome() / "velmorant").string();
}

// Replacing the whole state also clears the journal directory, so it is set again; the files on
// the disk stay.
void TestProgram::Restart() {
  state = ProgramState{};
  if (options_.scratchDirectory) state.journal.directory = (StateHome() / "velmorant").string();
}

TestProgram::~TestProgram() {
  if (!options_.scratchDirectory) return;
  // Errors go into `ec`, because a destructor must not throw. The process leaves the scratch
  // directory before that is removed.
  std::error_code ec;
  fs::current_path(previousDir_, ec);
  fs::remove_all(dir_, ec);
  fs::remove_all(MediaRoot(), ec);
  fs::remove_all(StateHome(), ec);
}

void TestProgram::Run() {
  try {
    RunProgram(program);
  } catch (const InputEnded&) {
  }
}

// Exit runs only after the menu has returned by itself. If the keys run out inside either call,
// the result is false.
bool TestProgram::RunMenu() {
  try {
    MainMenu(program);
    Exit(program);
    return true;
  } catch (const InputEnded&) {
    return false;
  }
}

bool TestProgram::RunWhole() {
  try {
    RunProgram(program);
    return true;
  } catch (const InputEnded&) {
    return false;
  }
}

std::string TestProgram::Row(int row, int first, int last) const {
  return console.Screen().Text(row, first, last);
}

// Registers the file name and raises the count before loading, then lets ReadMemoNames work on the
// real state through a second Program. That one uses Layer() instead of `faults`, and a local
// console. For example, loading memo 3 into a table of 1 makes the count 3, while loading memo 1
// into a table of 3 leaves it at 3.
void TestProgram::LoadNames(int memo, const std::string& fileName) {
  MemoTable& memos = state.memoTable;
  memos.memos[static_cast<std::size_t>(memo)].fileName = fileName;
  memos.memoCount = std::max(memos.memoCount, memo);
  VirtualConsole loaderConsole;
  Program loader{loaderConsole, Layer(), drives, clock, program.printer, state};
  // The editor's memo number is pointed at the new memo for the load and put back afterwards, also
  // when the loader throws, so the caller's selection is unchanged.
  const int shownMemo = state.editor.memo;
  state.editor.memo = memo;
  try {
    ReadMemoNames(loader);
  } catch (...) {
    state.editor.memo = shownMemo;
    throw;
  }
  state.editor.memo = shownMemo;
}

// The file must be complete and closed before LoadNames reads it. A failed open, a short write or
// a failed close throws.
Bytes TestProgram::PutMemo(int memo, const std::string& fileName, int seed) {
  Bytes bytes = MakeMemoryFile(seed);
  // Written through the program's file layer, so that a name beyond ASCII (code page 850 in
  // the program) becomes the system's name of the file the program then reads.
  const int fd = files.Open(dir_.string() + "/" + fileName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 ||
      files.WriteAt(fd, bytes.data(), bytes.size(), 0) != static_cast<long>(bytes.size()) ||
      files.Close(fd) != 0)
    throw std::runtime_error("cannot write " + fileName);
  LoadNames(memo, fileName);
  return bytes;
}

void TestProgram::WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream is tested once after the write, which covers a failed open too, since the failure
  // state stays set.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TestProgram::WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

void TestProgram::WriteSetup(const fs::path& path, const std::vector<std::string>& memoFiles) {
  std::string setup = " " + std::to_string(memoFiles.size()) + " \r\n";
  for (const std::string& name : memoFiles) setup += name + "\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  WriteText(path, setup);
}

Bytes TestProgram::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestProgram::ReadText(const fs::path& path) {
  Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

// The trailing blanks pad the name to the 16 bytes that are cut off: seed 1, user 2, bank 7 gives
// "Bank1-2-07" and six blanks. Seeds that share their last digit share their names.
std::string BankNameFor(int seed, int user, int bank) {
  char text[32];
  std::snprintf(text, sizeof text, "Bank%d-%d-%02d      ", seed % 10, user, bank);
  return std::string(text, 16);
}

// Built like the bank name with the sound added: seed 1, user 2, bank 7, sound 3 gives
// "Snd1-2-07-3" and five blanks.
std::string SoundNameFor(int seed, int user, int bank, int sound) {
  char text[32];
  std::snprintf(text, sizeof text, "Snd%d-%d-%02d-%d     ", seed % 10, user, bank, sound);
  return std::string(text, 16);
}

SoundRecord RecordOf(std::uint8_t byte) {
  SoundRecord record;
  record.fill(byte);
  return record;
}

// Position 1 is the first byte. The caller must leave a full record of kRecordLength bytes from
// there, as the range is not checked.
SoundRecord RecordAt(const Bytes& file, long long position) {
  SoundRecord record;
  std::copy_n(file.begin() + (position - 1), kRecordLength, record.begin());
  return record;
}

Bytes MakeMemoryFile(int seed) {
  Bytes bytes(kMemoryFileLength);
  // The output of mt19937 is fixed by the standard, so one seed gives the same bytes on any
  // platform. The names are written afterwards, over the random bytes, for 2 users with 16 banks
  // of 8 sounds.
  std::mt19937 random(static_cast<unsigned>(seed));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (int user = 1; user <= 2; ++user) {
    for (int bank = 1; bank <= 16; ++bank) {
      std::string name = BankNameFor(seed, user, bank);
      std::copy(name.begin(), name.end(),
                bytes.begin() + (testing::KnownBankNamePosition(user, bank) - 1));
      for (int sound = 1; sound <= 8; ++sound) {
        std::string soundName = SoundNameFor(seed, user, bank, sound);
        std::copy(soundName.begin(), soundName.end(),
                  bytes.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1));
      }
    }
  }
  return bytes;
}

// An error screen is known by "Fehler" in row 1, and its code is read from columns 31 to 40 of row
// 16. The search stops at the first one; if that is also the last screen, menuAfter stays false.
ErrorScreenSeen FirstErrorScreen(const std::vector<TextScreen>& screens) {
  ErrorScreenSeen seen;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].Text(1).find("Fehler") == std::string::npos) continue;
    seen.code = std::atoi(screens[i].Text(16, 31, 40).c_str());
    seen.menuAfter =
        i + 1 < screens.size() && screens[i + 1].Text(1).find("Main Menue") != std::string::npos;
    break;
  }
  return seen;
}

}  // namespace velmorant::testing
