#pragma once
// The program's one in-memory model: the loaded memos with their names, the editor's position,
// the nine bookmarks, the one-sound copy buffer and the clear template. Only names, file names
// and positions are held here; sound data stays in the memory files.
// Names are byte strings of code page 850; a loaded BankName or SoundName has 16 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "store/journal/journal.h"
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

  bool searchHit = false;
  std::string searchText = std::string(16, ' ');
  // 1 after F3 found a sound with the same data; the status row says so until the next key.
  bool sameSoundHit = false;
};

// A stored position; a slot whose sound is 0 is empty.
using Bookmark = Position;

struct BookmarkTable {
  std::array<Bookmark, 10> slots{};  // slots 1-9; element 0 is not used
};

// A whole bank as the copy buffer holds it: the bank's 16-byte name and its eight records.
struct BankRecords {
  std::array<std::uint8_t, kNameLength> bankName{};
  std::array<SoundRecord, kSoundsPerBank> records{};
  bool operator==(const BankRecords&) const = default;
};

// What the copy buffer holds, the one state that every function asks.
enum class BufferState {
  kEmpty,  // no copy yet: no origin
  kNamed,  // an origin with its name and file, and no data: the read failed or is to come
  kSound,  // the origin's record, as last read from its memory file (name bytes included)
  kBank,   // the origin bank's name and eight records
};

struct CopyBuffer {
  std::string name;
  std::string originFile;
  // Where the buffer was filled from (originMemo, originUser, originBank, originSound); it
  // counts while the buffer is not empty (the lock's coupled moves change it in place).
  Position origin;
  bool locked = false;

  BufferState State() const { return state_; }
  // Whether a copy has given the buffer an origin. Its line on the edit screen, the origin's
  // mark, Swap and Compare, and the lock's coupled moves and re-reads go by this; what is
  // written or compared is the data of Sound().
  bool HasOrigin() const { return state_ != BufferState::kEmpty; }
  // The record held, or none: an empty or a named buffer holds no record.
  const SoundRecord* Sound() const { return state_ == BufferState::kSound ? &sound_ : nullptr; }
  const BankRecords* Bank() const { return state_ == BufferState::kBank ? &bank_ : nullptr; }

  // A copy begins: the origin, its name and its file, and no data until it has been read.
  void TakeOrigin(const Position& at, std::string nameEntry, std::string file) {
    origin = at;
    name = std::move(nameEntry);
    originFile = std::move(file);
    state_ = BufferState::kNamed;
  }
  // A re-read begins: the data goes, so that a read that fails leaves no other sound's bytes
  // behind the origin. An empty buffer stays empty.
  void DropData() {
    if (state_ != BufferState::kEmpty) state_ = BufferState::kNamed;
  }
  // The data read from the origin; only a buffer with an origin takes it.
  void HoldSound(const SoundRecord& record) {
    if (state_ == BufferState::kEmpty) throw Failure(code::kIllegalCall);
    sound_ = record;
    state_ = BufferState::kSound;
  }
  void HoldBank(const BankRecords& bank) {
    if (state_ == BufferState::kEmpty) throw Failure(code::kIllegalCall);
    bank_ = bank;
    state_ = BufferState::kBank;
  }

 private:
  BufferState state_ = BufferState::kEmpty;
  SoundRecord sound_{};
  BankRecords bank_{};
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
