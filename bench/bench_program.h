#pragma once
// The set-up the benchmarks share: a directory of their own, and the whole program as the test
// rig runs it (testing::TestProgram) without a scratch directory and quiet: its fault layer
// counts the file calls but keeps no trace, and its printer keeps no jobs.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/test_program.h"

namespace velmorant::bench {

using testing::FsCall;
using testing::TestProgram;

// The rig's options for a benchmark, dated 7.3.2026.
inline TestProgram::Options Quiet(Date today = Date{7, 3, 2026}) {
  TestProgram::Options options;
  options.scratchDirectory = false;
  options.today = today;
  options.quiet = true;
  return options;
}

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
