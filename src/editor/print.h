#pragma once

#include <string>

namespace velmorant {

struct Program;

// P: prints the names of the current memo on four pages.
void PrintMemo(Program& p);

}  // namespace velmorant
