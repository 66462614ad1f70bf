#include "editor/naming.h"

namespace velmorant {

// TODO(editor): naming.
void NameBank(Program&) {}
void NameSound(Program&) {}

}  // namespace velmorant
