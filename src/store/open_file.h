#pragma once
// Opening the files the program works on by the names the user typed or the tables hold:
// a name that begins with a drive letter is served from the medium of that drive.

#include <string>

#include "platform/file.h"

namespace velmorant {

struct Program;

// For byte access (memory files, single-sound files): a missing file is created empty.
File OpenForBytes(Program& p, const std::string& name);
// A file that must exist (53 "Datei nicht gefunden" otherwise); nothing is created.
File OpenExistingFile(Program& p, const std::string& name, bool forWriting);

}  // namespace velmorant
