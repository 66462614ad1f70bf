#include "editor/print.h"

namespace velmorant {

// TODO(print): printing.
void PrintMemo(Program&) {}

}  // namespace velmorant
