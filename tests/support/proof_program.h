#pragma once
// A program for the proof tests: the scratch directory, clock, drives and printer of a
// TestProgram, with a fault-injecting file layer and a console whose keys the test can replace
// while the program runs (to carry on after a fault with a fresh script) or produce on demand.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/fault_fs.h"
#include "support/test_program.h"

namespace velmorant::testing {

class ScriptConsole : public Console {
 public:
  // Keys in the order NextKey takes them; when they run out, `source` is asked, and when it
  // has none either, the input has ended.
  std::deque<Key> keys;
  std::function<std::optional<Key>()> source;
  // Called each time the program waits for a key, before the key is taken.
  std::function<void()> beforeKey;
  // The screen at each wait for a key, when kept.
  bool keepScreens = false;
  std::vector<TextScreen> screens;
  int beeps = 0;
  int tones = 0;
  int keysRead = 0;

  void Present() override {}
  Key NextKey() override;
  // Pauses elapse at once; no key is ever typed ahead.
  std::optional<Key> WaitKey(int) override { return std::nullopt; }
  std::optional<Key> PollKey() override { return std::nullopt; }
  void Beep() override { ++beeps; }
  void Tone(int, int) override { ++tones; }
};

// Keys named as VirtualConsole::Type names them.
std::vector<Key> KeysOf(const std::vector<std::string>& names);

// Every regular file below a directory, by its path relative to it, with its bytes.
using FileSet = std::map<std::string, Bytes>;
FileSet SnapshotFiles(const std::filesystem::path& dir);
// MakeMemoryFile(seed), made once per seed.
const Bytes& MemoryFileFor(int seed);

class ProofProgram {
 public:
  ProofProgram() = default;
  ProofProgram(const ProofProgram&) = delete;
  ProofProgram& operator=(const ProofProgram&) = delete;

  // Runs the main menu (or the whole program) until it returns; false when the key script ran
  // out first.
  bool RunMenu();
  bool RunWhole();

  TestProgram base;  // scratch directory, drives, clock, printer, state
  FaultyFileSystem files{base.files};
  ScriptConsole console;
  Program program{console, files, base.drives, base.clock, base.printer, base.state};
};

}  // namespace velmorant::testing
