// The gate of the tests that change the machine: they run only with VELMORANT_SYSTEM_TESTS=1,
// and only from a suite whose name marks them (SystemTest...), so that the summary of a run
// that skips them says why.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/system_tests.h"

namespace velmorant::testing {
namespace {

TEST(GateOfSystemTests, OnlyTheValueOneOpensItAndOnlyAMarkedSuiteMayAsk) {
  const char* previous = std::getenv("VELMORANT_SYSTEM_TESTS");
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;
  struct Case {
    const char* value;  // nullptr: not set
    bool wanted;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"yes", false},
                        Case{"1", true}}) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    if (c.value)
      ::setenv("VELMORANT_SYSTEM_TESTS", c.value, 1);
    else
      ::unsetenv("VELMORANT_SYSTEM_TESTS");
    bool wanted = false;
    EXPECT_NONFATAL_FAILURE(wanted = SystemTestsWanted(), "belongs to a suite named SystemTest");
    EXPECT_EQ(wanted, c.wanted);
  }
  if (saved)
    ::setenv("VELMORANT_SYSTEM_TESTS", saved->c_str(), 1);
  else
    ::unsetenv("VELMORANT_SYSTEM_TESTS");
}

}  // namespace
}  // namespace velmorant::testing
