#pragma once

#include <string>

namespace velmorant {

struct Program;

// Reads the first 713 bytes of "clear.snd" into the clear template (missing bytes are 0; a
// missing file reads as empty and is not created).
void ReadClearTemplate(Program& p);
// Function line 8: writes the sound at the cursor into a single-sound file.
void SaveSound(Program& p);
// Function line 7: writes a single-sound file over the sound at the cursor.
void LoadSound(Program& p);
// The file name used for an entry at the single-sound prompt (cut to 8, ".SND" appended).
std::string SingleSoundFileName(const std::string& entry);

}  // namespace velmorant
