#pragma once
// Opening the files the program works on by the names the user typed or the tables hold:
// a name that begins with a drive letter is served from the medium of that drive.

#include <string>

#include "platform/files/file.h"

namespace velmorant {

struct Program;

// For reading bytes (memory files, single-sound files): opened for reading only, so a
// write-protected file is read as well; a missing file reads as empty and is not created.
File OpenForBytes(Program& p, const std::string& name);
// A file that must exist (53 "Datei nicht gefunden" otherwise); nothing is created.
File OpenExistingFile(Program& p, const std::string& name, bool forWriting);

}  // namespace velmorant
