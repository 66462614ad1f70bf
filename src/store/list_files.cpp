#include "store/list_files.h"

namespace velmorant {

// TODO(store): the listing.
void ListFiles(Program&, const std::string&) {}

}  // namespace velmorant
