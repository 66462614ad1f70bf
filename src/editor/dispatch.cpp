#include "editor/dispatch.h"

namespace velmorant {

// TODO(editor): the key dispatch.
bool HandleEditKey(Program&, const std::string& key) { return key != "ESC"; }

}  // namespace velmorant
