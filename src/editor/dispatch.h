#pragma once

#include "shell/key_name.h"

namespace velmorant {

struct Program;

// Handles one key of the edit screen. Returns false when the key leaves the edit screen.
bool HandleEditKey(Program& p, const KeyName& key);

}  // namespace velmorant
