#pragma once
// Tests that change the machine (install packages, write below /etc, start a scheduler, mount a
// file system) run only when the environment asks for them with VELMORANT_SYSTEM_TESTS=1, as
// .ci/run does; otherwise they are skipped with the reason.
//
// Their suites are named SystemTest...: the build discovers those under a name that carries
// the reason too, so the test command's summary of skipped tests shows it.
//
//   TEST(SystemTestFullDisk, Something) {
//     VELMORANT_REQUIRE_SYSTEM_TESTS("mounts a small tmpfs");
//     ...
//   }

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace velmorant::testing {

inline constexpr std::string_view kSystemTestPrefix = "SystemTest";

// Whether the tests that change the machine are to run. A test that asks from a suite not
// named SystemTest... fails, so that no such test runs unmarked.
inline bool SystemTestsWanted() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test != nullptr && !std::string_view(test->test_suite_name()).starts_with(kSystemTestPrefix))
    ADD_FAILURE() << "a test that changes the machine belongs to a suite named "
                  << kSystemTestPrefix << "...";
  const char* wanted = std::getenv("VELMORANT_SYSTEM_TESTS");
  return wanted != nullptr && std::string_view(wanted) == "1";
}

}  // namespace velmorant::testing

// Skips the current test unless VELMORANT_SYSTEM_TESTS=1; `what` says how it changes the machine.
#define VELMORANT_REQUIRE_SYSTEM_TESTS(what)                                   \
  do {                                                                         \
    if (!::velmorant::testing::SystemTestsWanted())                            \
      GTEST_SKIP() << (what) << "; changes the machine, so it runs only with " \
                   << "VELMORANT_SYSTEM_TESTS=1 (.ci/run sets it)";            \
  } while (false)
