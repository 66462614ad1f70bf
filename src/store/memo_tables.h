#pragma once
// The program's one in-memory model: the loaded memos with their names, the editor's position,
// the nine bookmarks, the one-sound copy buffer and the clear template. Only names, file names
// and positions are held here; sound data stays in the memory files.
// Names are byte strings of code page 850; a loaded BankName or SoundName has 16 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "store/memory_layout.h"

namespace velmorant {

inline constexpr int kMaxMemos = 10;
inline constexpr int kBanksPerMemo = kUsers * kBanksPerUser;
inline constexpr int kSoundsPerMemo = kBanksPerMemo * kSoundsPerBank;
// The sound value that marks the whole bank (only a bookmark from a setup file brings it).
inline constexpr int kWholeBank = 99;

// The places of a name in a memo's tables: BankIndex 1-32, SoundIndex 1-256.
constexpr int BankIndex(int user, int bank) {
  return (user - 1) * kBanksPerUser + bank;
}
constexpr int SoundIndex(int user, int bank, int sound) {
  return (user - 1) * kBanksPerUser * kSoundsPerBank + (bank - 1) * kSoundsPerBank + sound;
}
// Whether user, bank and sound address one sound of a memo.
constexpr bool ValidSound(int user, int bank, int sound) {
  return user >= 1 && user <= kUsers && bank >= 1 && bank <= kBanksPerUser && sound >= 1 &&
         sound <= kSoundsPerBank;
}

struct Memo {
  std::string fileName;
  // Indexed 1-32 and 1-256 by BankIndex and SoundIndex; element 0 is not used.
  std::array<std::string, kBanksPerMemo + 1> bankNames{};
  std::array<std::string, kSoundsPerMemo + 1> soundNames{};
};

struct MemoTable {
  int memoCount = 0;
  std::array<Memo, kMaxMemos + 1> memos{};  // memo 0 is never loaded
};

struct EditorState {
  int memo = 0;
  int user = 1;
  int bank = 1;
  int sound = 1;
  int searchHit = 0;
  std::string SearchText = std::string(16, ' ');
  // 1 after F3 found a sound with the same data; the status row says so until the next key.
  int sameSoundHit = 0;
};

struct Bookmark {
  int memo = 0;
  int user = 0;
  int bank = 0;
  int sound = 0;  // 0: the slot is empty
};

struct BookmarkTable {
  std::array<Bookmark, 10> slots{};  // slots 1-9; element 0 is not used
};

struct CopyBuffer {
  std::string name;
  // The origin's record as last read from its memory file, name bytes included. None until a
  // copy has read one, and none again while a reading of it has failed.
  std::optional<SoundRecord> data;
  std::string originFile;
  int originMemo = 0;
  int originUser = 0;
  int originBank = 0;
  int originSound = 0;  // 0: the buffer is empty
  int locked = 0;

  // Whether a copy has filled the buffer, giving it an origin. Its line on the edit screen,
  // the origin's mark, Swap and Compare, and the lock's coupled moves and re-reads go by this;
  // what is written or compared is `data`.
  bool Filled() const { return originSound != 0; }
};

struct ClearTemplate {
  SoundRecord bytes{};
};

struct ProgramState {
  MemoTable memoTable;
  EditorState editor;
  BookmarkTable bookmarks;
  CopyBuffer copyBuffer;
  ClearTemplate clearTemplate;

  Memo& CurrentMemo() { return memoTable.memos[static_cast<std::size_t>(editor.memo)]; }
};

}  // namespace velmorant
