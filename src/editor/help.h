#pragma once
// F1 in the edit screen: one screen that lists every key of the edit screen, the function
// line and the name fields.

namespace velmorant {

struct Program;

// Draws the help screen and waits for one key, which only closes it. Changes no state, so the
// edit screen drawn next is the one the help was opened over.
void HelpScreen(Program& p);

}  // namespace velmorant
