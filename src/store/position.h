#pragma once
// A place in the memos: memo, user, bank and sound. The editor's cursor, the bookmarks and the
// copy buffer's origin are positions. The editor keeps its cursor in range, but a bookmark
// from a setup file may hold any numbers, so code that turns a position into a table index or
// a file position first asks the question below that it needs answered.

#include "store/memory_layout.h"

namespace velmorant {

inline constexpr int kMaxMemos = 10;
// The sound value that marks the whole bank (only a bookmark from a setup file brings it).
inline constexpr int kWholeBank = 99;

// Memo numbers 0 to 10 are the entries of the memo tables; 0 is no memo selected and is never
// loaded, so memory files go into memos 1 to 10.
constexpr bool IsMemoEntry(int memo) {
  return memo >= 0 && memo <= kMaxMemos;
}
constexpr bool IsLoadableMemo(int memo) {
  return memo >= 1 && memo <= kMaxMemos;
}

// Whether user and bank address one bank of a memo, and with sound one sound of it.
constexpr bool ValidBank(int user, int bank) {
  return user >= 1 && user <= kUsers && bank >= 1 && bank <= kBanksPerUser;
}
constexpr bool ValidSound(int user, int bank, int sound) {
  return ValidBank(user, bank) && sound >= 1 && sound <= kSoundsPerBank;
}

struct Position {
  int memo = 0;
  int user = 0;
  int bank = 0;
  int sound = 0;

  bool operator==(const Position&) const = default;

  // Whether a place is held: sound 0 marks an empty bookmark slot and an empty copy buffer.
  constexpr bool IsSet() const { return sound != 0; }
  // Whether the memo number is an entry of the memo tables.
  constexpr bool HasMemoEntry() const { return IsMemoEntry(memo); }
  // Whether user (1-2) and bank (1-16) name a bank.
  constexpr bool HasBank() const { return ValidBank(user, bank); }
  // Whether user, bank and sound (1-8) name one sound; the whole-bank mark names none.
  constexpr bool IsOneSound() const { return ValidSound(user, bank, sound); }
  constexpr bool IsWholeBank() const { return sound == kWholeBank; }
  // Whether the place is one sound of a memo entry: a sound with a name entry and a record.
  constexpr bool IsSoundOfMemo() const { return HasMemoEntry() && IsOneSound(); }
  // Whether the edit screen can show the place: a memo entry, a bank, and one sound or the
  // whole-bank mark. An unset place is not showable.
  constexpr bool IsShowable() const {
    return HasMemoEntry() && HasBank() && (IsOneSound() || IsWholeBank());
  }
  // Whether two places lie in the same bank of the same memo.
  constexpr bool InSameBankAs(const Position& other) const {
    return memo == other.memo && user == other.user && bank == other.bank;
  }
};

// The places of a name in a memo's tables: BankIndex 1-32 (for a bank), SoundIndex 1-256 (for
// one sound).
constexpr int BankIndex(int user, int bank) {
  return (user - 1) * kBanksPerUser + bank;
}
constexpr int SoundIndex(int user, int bank, int sound) {
  return (user - 1) * kBanksPerUser * kSoundsPerBank + (bank - 1) * kSoundsPerBank + sound;
}
constexpr int BankIndex(const Position& at) {
  return BankIndex(at.user, at.bank);
}
constexpr int SoundIndex(const Position& at) {
  return SoundIndex(at.user, at.bank, at.sound);
}
// The position of the sound at a SoundIndex (1-256) of a memo.
constexpr Position SoundAt(int memo, int soundIndex) {
  const int perUser = kBanksPerUser * kSoundsPerBank;
  return {memo, (soundIndex - 1) / perUser + 1, (soundIndex - 1) % perUser / kSoundsPerBank + 1,
          (soundIndex - 1) % kSoundsPerBank + 1};
}

}  // namespace velmorant
