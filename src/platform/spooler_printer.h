#pragma once
// The printer of this system: the print spooler's lp command.

#include "platform/printer.h"

namespace velmorant {

class SpoolerPrinter : public Printer {
 public:
  void Print(const std::string& job) override;
};

}  // namespace velmorant
