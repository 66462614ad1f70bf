#pragma once
// The copy buffer and the sound transfers of the function line, and the buffer lock.

namespace velmorant {

struct Program;

void CopySound(Program& p);          // 3: fill the buffer from the sound at the cursor
void InsertSound(Program& p);        // 4: write the buffer over the sound at the cursor
void SwapSound(Program& p);          // 5: exchange the cursor's sound with the buffer's origin
void ClearSound(Program& p);         // 6: write the clear template over the sound at the cursor
void ToggleBufferLock(Program& p);   // L
void RefreshCopyBuffer(Program& p);  // re-read the buffer from its origin while locked

}  // namespace velmorant
