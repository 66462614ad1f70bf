#pragma once

namespace velmorant {

struct Program;

// Main-menu choice 1: asks for a memo number and a memory file and reads its names.
void LoadMemo(Program& p);
// Reads the 32 bank names and 256 sound names of the current memo's file into the tables.
void ReadMemoNames(Program& p);

}  // namespace velmorant
