#pragma once

#include <string>
#include <string_view>

#include "store/memo_tables.h"

namespace velmorant {

struct Program;

// Main-menu choice 4: writes the loaded memos' file names and the bookmarks to a setup file.
void SaveSetup(Program& p);
// Main-menu choice 3: reads a setup file, reloads its memos and restores the bookmarks.
void LoadSetup(Program& p);
// The file name used for an entry at the setup prompt (cut to 8, ".SET" appended).
std::string SetupFileName(const std::string& entry);

// The text of a setup file for the current tables: the memo count, the memos' file names and
// the 36 bookmark numbers, one to a line, every line ended by CR LF.
std::string SetupText(const ProgramState& state);
// A number line of a setup file: a whole number, blanks around it allowed. Raises 5 for a
// line that is no whole number and 6 for one beyond a 16-bit signed number.
int SetupNumber(std::string_view line);

}  // namespace velmorant
