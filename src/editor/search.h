#pragma once
// Search by name and the byte comparison of the buffer with the sound at the cursor.

namespace velmorant {

struct Program;

void SearchSounds(Program& p);   // 9: ask for a name piece and search from memo 1
void FurtherSearch(Program& p);  // s: go on searching from the (already advanced) cursor
void CompareSound(Program& p);   // 0: count the differing data bytes

}  // namespace velmorant
