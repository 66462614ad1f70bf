#pragma once

namespace velmorant {

struct Program;

// Main-menu choice 2: the edit loop (draw, read a key, handle it) until Escape.
void EditScreen(Program& p);
// Draws the whole edit screen into the text-cell model.
void DrawEditScreen(Program& p);

}  // namespace velmorant
