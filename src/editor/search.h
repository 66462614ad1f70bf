#pragma once
// Search by name and the byte comparison of the buffer with the sound at the cursor.

namespace velmorant {

struct Program;

void SearchSounds(Program& p);   // 9: ask for a name piece and search from memo 1
void FurtherSearch(Program& p);  // s: go on searching from the (already advanced) cursor
void CompareSound(Program& p);   // 0: count the differing data bytes
// F3: from the sound after the cursor on, in the scan order of the search, the next sound whose
// data (the record without its name) equals the data of the sound at the cursor. Only reads.
void FindSameSound(Program& p);

}  // namespace velmorant
