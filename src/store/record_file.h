#pragma once
// The files that hold whole records of a memory file, the single-sound file (.SND, one 713-byte
// record) and the bank file: their names and the prompt that asks for one; and the clear
// template, the one such file the program reads at start.

#include <string>
#include <string_view>

#include "shell/screen.h"

namespace velmorant {

struct Program;

// Reads the first 713 bytes of "clear.snd" into the clear template (missing bytes are 0; a
// missing file reads as empty and is not created).
void ReadClearTemplate(Program& p);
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
