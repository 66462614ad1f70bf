#pragma once

#include "shell/program.h"

namespace velmorant {

void NameBank(Program& p);   // 1: rename the current bank
void NameSound(Program& p);  // 2: rename the current sound

}  // namespace velmorant
