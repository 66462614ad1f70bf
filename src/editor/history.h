#pragma once
// F6 in the edit screen: the journal's changes, newest first, in the list screen. Each line
// gives a change's function, a place with the names before and after, when it was made and
// whether it can be undone now; a change of two places (a swap) has a second line for its other
// place. Enter undoes the selected change on its own (editor/undo.h) and the list shows the
// history again with what was done on its message line; Escape returns with nothing changed.

#include "editor/list_screen.h"
#include "store/change_history.h"

namespace velmorant {

struct Program;

// The list of the changes (the tag of each line: the element of `changes` it belongs to).
ListView HistoryView(const std::vector<HistoryChange>& changes);

// F6.
void ShowHistory(Program& p);

// "05-25 14:03" in the local time zone; blank for an unknown time.
std::string ShortTimeText(long long secondsSinceEpoch);
// "2026-05-25 14:03:09" in the local time zone; empty for an unknown time.
std::string TimeText(long long secondsSinceEpoch);
// "yes", "no", or "redo" for a change undone already.
std::string_view UndoStateText(UndoState state);

}  // namespace velmorant
