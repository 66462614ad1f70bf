#include "editor/edit_screen.h"

namespace velmorant {

// TODO(editor): the edit screen.
void EditScreen(Program&) {}
void DrawEditScreen(Program&) {}

}  // namespace velmorant
