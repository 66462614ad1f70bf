#pragma once
// The program for a fuzz target: the test rig (testing::TestProgram) over the in-memory file
// system, quiet (no trace of the file calls, no printed jobs kept) and without a scratch
// directory, so that no input reaches the disk. The names below are the rig's parts.

#include <cstdlib>

#include "memory_file_system.h"
#include "support/test_program.h"

namespace velmorant::fuzzing {

struct FuzzProgram {
  FuzzProgram() : rig(RigOptions(files)) {}

  static testing::TestProgram::Options RigOptions(MemoryFileSystem& files) {
    testing::TestProgram::Options options;
    options.files = &files;
    options.scratchDirectory = false;
    options.quiet = true;
    return options;
  }

  MemoryFileSystem files;  // under the rig's fault layer, which the program calls
  testing::TestProgram rig;
  VirtualConsole& console = rig.console;
  Drives& drives = rig.drives;
  FixedClock& clock = rig.clock;
  testing::RecordingPrinter& printer = rig.printer;
  ProgramState& state = rig.state;
  Program& program = rig.program;
};

// Stops the run as a crash the fuzzer reports.
#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)

}  // namespace velmorant::fuzzing
