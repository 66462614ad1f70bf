#include "editor/search.h"

namespace velmorant {

// TODO(transfer): search and compare.
void SearchSounds(Program&) {}
void FurtherSearch(Program&) {}
void CompareSound(Program&) {}

}  // namespace velmorant
