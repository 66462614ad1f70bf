#pragma once
// The program's services for a fuzz target: the in-memory file system, a virtual console and
// a printer that keeps nothing.

#include <cstdlib>

#include "memory_file_system.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/printer.h"
#include "platform/virtual_console.h"
#include "store/program.h"

namespace velmorant::fuzzing {

class NullPrinter : public Printer {
 public:
  void Print(const std::string&) override {}
};

struct FuzzProgram {
  MemoryFileSystem files;
  VirtualConsole console;
  Drives drives{files, {"/fuzz-media"}};
  FixedClock clock{Date{7, 3, 2026}};
  NullPrinter printer;
  ProgramState state;
  Program program{console, files, drives, clock, printer, state};
};

// Stops the run as a crash the fuzzer reports.
#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)

}  // namespace velmorant::fuzzing
