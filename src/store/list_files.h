#pragma once

#include <string>

#include "shell/program.h"

namespace velmorant {

// Prints a directory listing from the current screen position on: the current directory,
// four 18-character entries to a line for the names matching the pattern, then the free
// space followed by "Bytes frei".
void ListFiles(Program& p, const std::string& pattern);

}  // namespace velmorant
