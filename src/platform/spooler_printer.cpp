#include "platform/spooler_printer.h"

namespace velmorant {

// TODO(print): the spooler.
void SpoolerPrinter::Print(const std::string&) {}

}  // namespace velmorant
