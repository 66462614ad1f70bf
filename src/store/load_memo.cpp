#include "store/load_memo.h"

namespace velmorant {

// TODO(store): the load dialog.
void LoadMemo(Program&) {}
void ReadMemoNames(Program&) {}

}  // namespace velmorant
