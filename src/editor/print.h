#pragma once

#include <string>

#include "shell/program.h"

namespace velmorant {

// P: prints the names of the current memo on four pages.
void PrintMemo(Program& p);

}  // namespace velmorant
