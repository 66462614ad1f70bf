#pragma once
// The single-sound functions of the function line: a sound to and from a .SND file.

// The file's name rule and the clear template, which the callers of these functions use too.
#include "store/record_file.h"

namespace velmorant {

struct Program;

// Function line 8: writes the sound at the cursor into a single-sound file.
void SaveSound(Program& p);
// Function line 7: writes a single-sound file over the sound at the cursor.
void LoadSound(Program& p);

}  // namespace velmorant
