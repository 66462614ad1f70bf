#pragma once
// A program for the proof tests: the scratch directory, clock, drives and printer of a
// TestProgram with the fault-injecting file layer in place of the real one. Its virtual console
// is the TestProgram's; the tests replace its keys while the program runs (to carry on after a
// fault with a fresh script) or produce them on demand.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/virtual_console.h"
#include "support/fault_fs.h"
#include "support/test_program.h"

namespace velmorant::testing {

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

  TestProgram base;  // scratch directory, console, drives, clock, printer, state
  FaultyFileSystem files{base.files};
  VirtualConsole& console = base.console;
  Program program{console, files, base.drives, base.clock, base.printer, base.state};
};

}  // namespace velmorant::testing
