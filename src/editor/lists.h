#pragma once
// The lists of the edit screen: every hit of the search (F9), the groups of sounds with equal
// data in the loaded memos (F4), and the comparison of two memos (F5). Each builds a ListView
// (editor/list_screen.h) and shows it in the list screen, where Enter puts the editor's cursor
// on a line's place and Escape leaves it where it was. Sound data is the record without its
// name: sounds of equal data are equal whatever their names.

#include "editor/list_screen.h"

namespace velmorant {

struct Program;
struct ProgramState;

// Every sound whose name holds the remembered search text, in the search's scan order.
ListView HitsList(const ProgramState& state);
// Every group of two or more sounds of equal data across the loaded memos, the largest group
// first (groups of one size in the scan order of their first sound), each group's sounds in
// scan order. Reads each memory file by its four runs of records.
ListView DuplicatesList(Program& p);
// The sounds of memo `here`, each with whether its data stands in memo `there` and where, then
// the sounds of `there` whose data is not in `here`. Both must be loaded memos.
ListView CompareList(Program& p, int here, int there);

// F9: the list of every hit of the remembered search text; with a blank one, the Search
// prompt first (Enter there searches as Search does, F9 lists).
void ListAllHits(Program& p);
// The list of every hit of the remembered search text.
void ShowAllHits(Program& p);
// F4: the list of sounds of equal data.
void ShowDuplicates(Program& p);
// F5: asks for the other memo's number (0 ends) and shows the comparison with the cursor's.
void CompareMemos(Program& p);

}  // namespace velmorant
