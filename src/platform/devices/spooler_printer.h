#pragma once
// The printer of this system: the print spooler's lp command. The job goes to the lp found on
// the search path, on its standard input, with no arguments but its name, so the spooler's
// default destination prints it. lp's failures become the printer's failure codes:
// no lp, or lp reports no default destination: 68; lp ends with an error: 25; lp has not taken
// the job within the time allowed: 24 (lp and whatever it started are killed and reaped).

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "platform/devices/printer.h"

namespace velmorant {

class SpoolerPrinter : public Printer {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

  // Looks for lp on the process's search path when printing; lp has 10 seconds.
  SpoolerPrinter() = default;
  // Looks for lp in the given directories (separated by colons, as in a search path) and gives
  // it the given time to take a job.
  SpoolerPrinter(std::string searchPath, std::chrono::milliseconds timeout)
      : searchPath_(std::move(searchPath)), timeout_(timeout) {}

  // Starts lp, writes the job to it and waits for it to end, all within the time allowed.
  void Print(const std::string& job) override;

 private:
  std::optional<std::string> searchPath_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
};

// The full name of an executable command in the directories of a search path, or empty.
// Only absolute directories count: an empty or relative entry would pick the command up from
// whatever the current directory is (where the user's own files live).
std::string FindOnSearchPath(const std::string& command, const std::string& searchPath);

}  // namespace velmorant
