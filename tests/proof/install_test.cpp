// `cmake --install` of this build puts the program and its manual page under a prefix, and the
// manual page formats without warnings.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; returns its exit status and its standard output and error.
int Shell(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Install, PutsTheBinaryAndTheManualPageUnderThePrefix) {
  TestProgram scratch;
  const fs::path prefix = scratch.Dir() / "prefix";
  std::string out;
  ASSERT_EQ(
      Shell("cmake --install '" VELMORANT_BUILD_DIR "' --prefix '" + prefix.string() + "'", out), 0)
      << out;
  const fs::path binary = prefix / "bin" / "velmorant";
  const fs::path page = prefix / "share" / "man" / "man1" / "velmorant.1";
  ASSERT_TRUE(fs::exists(binary)) << out;
  EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_TRUE(fs::exists(page)) << out;
  std::string text = TestProgram::ReadText(page);
  for (const char* section :
       {".TH VELMORANT 1", ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH MAIN MENU",
        ".SH EDIT SCREEN", ".SH FILES", ".SH PRINTER", ".SH TERMINAL"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
}

TEST(Install, TheManualPageFormatsWithoutWarnings) {
  std::string out;
  if (Shell("command -v groff", out) != 0) GTEST_SKIP() << "groff is not installed";
  ASSERT_EQ(Shell("groff -man -Tutf8 -ww -z '" VELMORANT_SOURCE_DIR "/doc/velmorant.1'", out), 0)
      << out;
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace velmorant::testing
