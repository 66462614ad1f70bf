#pragma once
// Search by name and the byte comparison of the buffer with the sound at the cursor.

#include <string_view>
#include <vector>

#include "store/position.h"

namespace velmorant {

struct Program;
struct MemoTable;

void SearchSounds(Program& p);   // 9: ask for a name piece and search from memo 1
void FurtherSearch(Program& p);  // s: go on searching from the (already advanced) cursor
void CompareSound(Program& p);   // 0: count the differing data bytes
// F3: from the sound after the cursor on, in the scan order of the search, the next sound whose
// data (the record without its name) equals the data of the sound at the cursor. Only reads.
void FindSameSound(Program& p);
// Every sound whose name holds the search text (by the search's rule), in the search's scan
// order from memo 1 to memo `memoCount`; none for a blank text.
std::vector<Position> AllSearchHits(const MemoTable& table, std::string_view searchText);

}  // namespace velmorant
