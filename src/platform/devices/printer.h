#pragma once
// The printer: takes one whole print job. Failures are raised as failure codes
// (24 time-out, 25 device fault, 27 out of paper, 57 input/output, 68 not available).

#include <string>

namespace velmorant {

class Printer {
 public:
  virtual ~Printer() = default;
  // The job's bytes exactly as they are to reach the printer.
  virtual void Print(const std::string& job) = 0;
};

}  // namespace velmorant
