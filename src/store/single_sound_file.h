#pragma once
// The single-sound file (.SND): one 713-byte record. Its name rule and the clear template,
// the one such file the program reads at start.

#include <string>

namespace velmorant {

struct Program;

// Reads the first 713 bytes of "clear.snd" into the clear template (missing bytes are 0; a
// missing file reads as empty and is not created).
void ReadClearTemplate(Program& p);
// The file name used for an entry at the single-sound prompt (cut to 8, ".SND" appended).
std::string SingleSoundFileName(const std::string& entry);

}  // namespace velmorant
