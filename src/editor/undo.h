#pragma once
// Undo and redo of the changes in the journal's history (Ctrl-Z and Ctrl-Y in the edit
// screen). Each writes the ranges of one entry back to their old bytes (undo) or to their new
// bytes again (redo), as a change of its own, after checking that every file is still the
// same file and every range still holds what the entry left there.

#include "store/program.h"

namespace velmorant {

void UndoChange(Program& p);  // Ctrl-Z
void RedoChange(Program& p);  // Ctrl-Y

}  // namespace velmorant
