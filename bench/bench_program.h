#pragma once
// The set-up the benchmarks share: a directory of their own, a printer that prints nothing, and
// the whole program on a virtual console over a chosen file layer.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/printer.h"
#include "platform/virtual_console.h"
#include "store/program.h"

namespace velmorant::bench {

class NoPrinter : public Printer {
 public:
  void Print(const std::string&) override {}
};

// A fresh directory below the temporary directory, removed with everything in it at the end.
struct BenchDirectory {
  BenchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmorant-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~BenchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

  std::filesystem::path path;
};

// The program over the file layer `Files`, on a virtual console, with no drives, the date
// 7.3.2026 and no printer.
template <class Files>
struct BenchProgram {
  BenchProgram() : program{console, files, drives, clock, printer, state} {}
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;

  VirtualConsole console;
  Files files;
  Drives drives{files, std::vector<std::string>{}};
  FixedClock clock{Date{7, 3, 2026}};
  NoPrinter printer;
  ProgramState state;
  Program program;
};

}  // namespace velmorant::bench
