#pragma once
// The keys of the edit screen that are characters. The named keys (Enter, Escape, the cursor
// keys) are in shell/key_name.h.

#include <array>

namespace velmorant::editkey {

// Letters compared in either case (IsLetter).
inline constexpr char kFurtherSearch = 'S';
inline constexpr char kOtherUser = 'U';
inline constexpr char kLock = 'L';
inline constexpr char kPrint = 'P';
inline constexpr char kExportNames = 'T';
// Marks the whole current bank (sound 99): the function line then works on the bank.
inline constexpr char kMarkBank = 'B';

// Characters compared as typed (IsCharacter).
inline constexpr char kNextMemo = 'm';
inline constexpr char kPreviousMemo = 'M';
// The help, as F1.
inline constexpr char kHelp = '?';

// Ctrl-Z and Ctrl-Y: undo and redo.
inline constexpr char kUndo = '\x1a';
inline constexpr char kRedo = '\x19';

// The digits 1 to 9 recall bookmarks 1 to 9; these store them: the characters of the shifted
// digit keys 1 to 9 of a German keyboard, in slot order (§ is byte 245 of code page 850).
inline constexpr std::array<char, 9> kBookmarkStore = {'!', '"', '\xf5', '$', '%',
                                                       '&', '/', '(',    ')'};
// Alt+1 to Alt+9 store them on every layout too, and so do the shifted digits of a US
// keyboard that are no shifted digit of a German one: @ 2, # 3, ^ 6, * 8.
struct StoreKey {
  char ch;
  int slot;
};
inline constexpr std::array<StoreKey, 4> kBookmarkStoreUs = {
    {{'@', 2}, {'#', 3}, {'^', 6}, {'*', 8}}};

}  // namespace velmorant::editkey
