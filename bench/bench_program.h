#pragma once
// The set-up the benchmarks share: a directory of their own, and the whole program on a virtual
// console over a chosen file layer (testing::QuietProgram, dated 7.3.2026).

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/quiet_program.h"

namespace velmorant::bench {

using testing::NoPrinter;
using testing::QuietProgram;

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

}  // namespace velmorant::bench
