#pragma once
// The functions of the function line on the whole-bank mark: they work on the current bank's
// name and its eight records, and on nothing else of the memory file. Each change of a memory
// file is one change (one journal entry, one undo), whatever number of records it writes.

#include <string>

#include "store/memory_layout.h"

namespace velmorant {

struct Program;

// A bank file (".BNK"): the bank's 16-byte name, then its eight records.
inline constexpr int kBankFileLength = kNameLength + kSoundsPerBank * kRecordLength;
static_assert(kBankFileLength == 5720);

void CopyBank(Program& p);     // 3: take the bank into the buffer
void InsertBank(Program& p);   // 4: write the buffered bank over the cursor's bank
void SwapBank(Program& p);     // 5: exchange the cursor's bank with the buffer's origin bank
void ClearBank(Program& p);    // 6: the clear template over the eight records (the name stays)
void LoadBank(Program& p);     // 7: a bank file over the cursor's bank
void SaveBank(Program& p);     // 8: the cursor's bank into a bank file
void CompareBank(Program& p);  // 0: the differing data bytes of the buffer's and the cursor's
// Re-reads a buffer that holds a bank from its origin (the lock's re-read).
void RefreshBufferBank(Program& p);
// The file name used for an entry at the bank-file prompt (cut to 8, ".BNK" appended).
std::string BankFileName(const std::string& entry);

}  // namespace velmorant
