#pragma once
// Helpers of the proof tests, which run the program as a TestProgram (its `faults` layer makes
// the chosen call fail): keys made on demand, snapshots of a directory, memory files made once.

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

}  // namespace velmorant::testing
