#pragma once

#include <string>

namespace velmorant {

struct Program;

// Main-menu choice 1: asks for a memo number and a memory file and reads its names.
void LoadMemo(Program& p);
// Reads the 32 bank names and 256 sound names of the current memo's file into the tables.
void ReadMemoNames(Program& p);
// Enters `fileName` into memo `memo` (at most one past the used memos), puts the cursor on
// that memo, counts it as used and reads its names.
void LoadFileIntoMemo(Program& p, int memo, const std::string& fileName);

}  // namespace velmorant
