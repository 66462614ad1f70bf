#pragma once

namespace velmorant {

struct Program;

void NameBank(Program& p);   // 1: rename the current bank
void NameSound(Program& p);  // 2: rename the current sound

}  // namespace velmorant
