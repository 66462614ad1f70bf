#pragma once

#include <string>

namespace velmorant {

struct Program;

// Handles one key of the edit screen. Returns false when the key leaves the edit screen.
bool HandleEditKey(Program& p, const std::string& key);

}  // namespace velmorant
