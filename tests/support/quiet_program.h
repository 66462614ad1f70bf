#pragma once
// The whole program on a virtual console over a chosen file layer, with no drives and a printer
// that prints nothing: for the benchmarks and the measuring tools, which need no scratch
// directory of a test.

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/printer.h"
#include "platform/virtual_console.h"
#include "store/program.h"

namespace velmorant::testing {

class NoPrinter : public Printer {
 public:
  void Print(const std::string&) override {}
};

template <class Files>
struct QuietProgram {
  explicit QuietProgram(Date today = Date{7, 3, 2026}) : clock(today) {}
  QuietProgram(const QuietProgram&) = delete;
  QuietProgram& operator=(const QuietProgram&) = delete;

  VirtualConsole console;
  Files files;
  Drives drives{files, std::vector<std::string>{}};
  FixedClock clock;
  NoPrinter printer;
  ProgramState state;
  Program program{console, files, drives, clock, printer, state};
};

}  // namespace velmorant::testing
