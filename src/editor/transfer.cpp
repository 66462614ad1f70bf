#include "editor/transfer.h"

namespace velmorant {

// TODO(transfer): the copy buffer.
void CopySound(Program&) {}
void InsertSound(Program&) {}
void SwapSound(Program&) {}
void ClearSound(Program&) {}
void ToggleBufferLock(Program&) {}
void RefreshCopyBuffer(Program&) {}

}  // namespace velmorant
