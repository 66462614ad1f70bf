#pragma once

namespace velmorant {

struct Program;

// The whole run: start-up, the main menu until Escape, and the exit text.
void RunProgram(Program& p);
// Start-up: the start values and the clear template.
void StartUp(Program& p);
// The main menu loop; failures of the main functions end on the error screen and come back here.
void MainMenu(Program& p);
// Clears the screen and leaves "Goodbye..." on row 3.
void Exit(Program& p);

}  // namespace velmorant
