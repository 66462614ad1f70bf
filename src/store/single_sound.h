#pragma once

#include <string>
#include <string_view>

#include "shell/screen.h"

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

// The file prompt of Save Sound and Load Sound, and of the files like them: what the screen
// says and lists, the prompt's help, and the extension a name gets.
struct RecordFileKind {
  std::string_view title;
  std::string_view pattern;  // the listing, "*.snd"
  HelpText help;
  std::string_view extension;  // in capitals, ".SND"
};
// Clears the screen, prints the title, lists the files and asks for one; "D" lists drive A
// and asks again. Returns false for "E"; otherwise the name, cut to 8 characters and with the
// extension appended unless its last four characters are that extension in any case.
bool ChooseRecordFile(Program& p, const RecordFileKind& kind, std::string& name);
std::string FileNameWithExtension(const std::string& entry, std::string_view extension);

}  // namespace velmorant
