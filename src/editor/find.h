#pragma once
// F7: find in the whole collection. Asks for a name piece (the Search rule: a-z equal to A-Z,
// nothing else folded) or, with the answer "=", takes the data of the sound at the cursor (the
// record without its name), and scans every memory file in the working folder and below it,
// then on the drives A: and B: (store/collection.h). While the scan runs, row 24 shows how far
// it is and Escape stops it; the answers then show in the list screen, where Enter on a sound
// of a loaded memo goes there and on a sound of a file not loaded asks for the memo to load it
// into, loads it and goes there. Files that could not be read are named at the end of the list.
// No file stays open between two keys.

#include <string>

#include "editor/list_screen.h"
#include "store/collection.h"

namespace velmorant {

struct Program;

// Row 24 while the scan runs: a bar of the files read, "done/found files" and the folder being
// listed or read (its end when it is too long), 79 columns.
std::string ScanProgressRow(const ScanProgress& progress);

// The list of a finished (or stopped) scan: one line per sound found, the file as the scan
// names it (its path relative to the working folder, or "A:/..."), with the number of the
// loaded memo that holds that same file; then a line per file or folder that was not read.
// `what` says what was looked for ("Names holding \"piano\"").
ListView CollectionList(Program& p, const CollectionAnswers& answers, const std::string& what);

// Asks on rows 23 and 24 for the memo that takes a file, a free one offered (Enter takes it),
// and for a memo that holds a file whether to overwrite it. 0 when the answer is to end.
int AskMemoForFile(Program& p);

// F7 in the edit screen.
void FindInCollection(Program& p);

}  // namespace velmorant
