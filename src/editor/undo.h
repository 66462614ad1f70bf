#pragma once
// Undo and redo of the changes in the journal's history (Ctrl-Z and Ctrl-Y in the edit
// screen). Each writes the ranges of one entry back to their old bytes (undo) or to their new
// bytes again (redo), as a change of its own, after checking that every file is still the
// same file and every range still holds what the entry left there.

#include <cstddef>

#include "store/program.h"

namespace velmorant {

void UndoChange(Program& p);  // Ctrl-Z
void RedoChange(Program& p);  // Ctrl-Y
// Undoes history element `index` on its own (Enter in the history list), when it is in force,
// no later change in force touched its ranges and its files hold what it left; otherwise says
// why not on the message line. The undo is journalled as Ctrl-Z's is, and Ctrl-Y redoes it.
void UndoChangeAt(Program& p, std::size_t index);

}  // namespace velmorant
