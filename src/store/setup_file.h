#pragma once

#include <string>

#include "shell/program.h"

namespace velmorant {

// Main-menu choice 4: writes the loaded memos' file names and the bookmarks to a setup file.
void SaveSetup(Program& p);
// Main-menu choice 3: reads a setup file, reloads its memos and restores the bookmarks.
void LoadSetup(Program& p);
// The file name used for an entry at the setup prompt (cut to 8, ".SET" appended).
std::string SetupFileName(const std::string& entry);

}  // namespace velmorant
