#pragma once
// The program's one in-memory model: the loaded memos with their names, the editor's position,
// the nine bookmarks, the one-sound copy buffer and the clear template. Only names, file names
// and positions are held here; sound data stays in the memory files.
// Names are byte strings of code page 850; a loaded BankName or SoundName has 16 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "store/journal.h"
#include "store/memory_layout.h"
#include "store/position.h"

namespace velmorant {

inline constexpr int kBanksPerMemo = kUsers * kBanksPerUser;
inline constexpr int kSoundsPerMemo = kBanksPerMemo * kSoundsPerBank;

struct Memo {
  std::string fileName;
  // Indexed 1-32 and 1-256 by BankIndex and SoundIndex; element 0 is not used.
  std::array<std::string, kBanksPerMemo + 1> bankNames{};
  std::array<std::string, kSoundsPerMemo + 1> soundNames{};

  // The name entries of a place's bank (for HasBank) and sound (for IsOneSound).
  std::string& BankName(const Position& at) {
    return bankNames[static_cast<std::size_t>(BankIndex(at))];
  }
  std::string& SoundName(const Position& at) {
    return soundNames[static_cast<std::size_t>(SoundIndex(at))];
  }
  const std::string& BankName(const Position& at) const {
    return bankNames[static_cast<std::size_t>(BankIndex(at))];
  }
  const std::string& SoundName(const Position& at) const {
    return soundNames[static_cast<std::size_t>(SoundIndex(at))];
  }
};

struct MemoTable {
  int memoCount = 0;
  std::array<Memo, kMaxMemos + 1> memos{};  // memo 0 is never loaded

  // The memo of a memo entry (0-10), or none for any other number.
  Memo* Find(int memo) {
    return IsMemoEntry(memo) ? &memos[static_cast<std::size_t>(memo)] : nullptr;
  }
  const Memo* Find(int memo) const {
    return IsMemoEntry(memo) ? &memos[static_cast<std::size_t>(memo)] : nullptr;
  }
  // The memo of a memo entry; any other number raises 9.
  Memo& At(int memo) {
    if (!IsMemoEntry(memo)) throw Failure(code::kBadIndex);
    return memos[static_cast<std::size_t>(memo)];
  }
};

// The cursor: the position the edit screen shows, and the search's state.
struct EditorState : Position {
  EditorState() : Position{0, 1, 1, 1} {}
  // A cursor at a place, with no search.
  explicit EditorState(const Position& at) : Position(at) {}

  // Puts the cursor on a place (a bookmark's, a search hit's).
  void MoveTo(const Position& at) { Position::operator=(at); }

  int searchHit = 0;
  std::string SearchText = std::string(16, ' ');
  // 1 after F3 found a sound with the same data; the status row says so until the next key.
  int sameSoundHit = 0;
};

// A stored position; a slot whose sound is 0 is empty.
using Bookmark = Position;

struct BookmarkTable {
  std::array<Bookmark, 10> slots{};  // slots 1-9; element 0 is not used
};

struct CopyBuffer {
  std::string name;
  // The origin's record as last read from its memory file, name bytes included. None until a
  // copy has read one, and none again while a reading of it has failed.
  std::optional<SoundRecord> data;
  std::string originFile;
  // Where the buffer was filled from (originMemo, originUser, originBank, originSound); its
  // sound is 0 while the buffer is empty.
  Position origin;
  int locked = 0;

  // Whether a copy has filled the buffer, giving it an origin. Its line on the edit screen,
  // the origin's mark, Swap and Compare, and the lock's coupled moves and re-reads go by this;
  // what is written or compared is `data`.
  bool Filled() const { return origin.IsSet(); }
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
  // The change journal and its history of undoable changes.
  Journal journal;
  // What the next drawing of the main menu or the edit screen shows on the message line (the
  // journal's reports, the result of an undo); cleared once a key has been read.
  std::string notice;
};

}  // namespace velmorant
