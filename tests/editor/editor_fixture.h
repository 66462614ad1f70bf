#pragma once
// Memos for the editor tests: memory files made by MakeMemoryFile in the scratch directory,
// with their names put straight into the memo tables (as loading them would).

#include <algorithm>
#include <ostream>
#include <string>

#include "support/test_program.h"

namespace velmorant::testing {

inline void PutMemo(TestProgram& t, int memo, const std::string& fileName, int seed) {
  TestProgram::WriteFile(t.Dir() / fileName, MakeMemoryFile(seed));
  Memo& m = t.state.memoTable.memos[static_cast<std::size_t>(memo)];
  m.fileName = fileName;
  for (int user = 1; user <= 2; ++user) {
    for (int bank = 1; bank <= 16; ++bank) {
      m.bankNames[static_cast<std::size_t>(BankIndex(user, bank))] = BankNameFor(seed, user, bank);
      for (int sound = 1; sound <= 8; ++sound)
        m.soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))] =
            SoundNameFor(seed, user, bank, sound);
    }
  }
  t.state.memoTable.memoCount = std::max(t.state.memoTable.memoCount, memo);
}

// Memos 1 to count from "M1.tm", "M2.tm", ... with seeds 1, 2, ...
inline void PutMemos(TestProgram& t, int count) {
  for (int memo = 1; memo <= count; ++memo)
    PutMemo(t, memo, "M" + std::to_string(memo) + ".tm", memo);
}

// A position of the editor's cursor or of the copy buffer's origin.
struct Position {
  int memo = 0;
  int user = 0;
  int bank = 0;
  int sound = 0;
  bool operator==(const Position&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "{" << p.memo << "," << p.user << "," << p.bank << "," << p.sound << "}";
}

inline Position Cursor(const ProgramState& st) {
  return {st.editor.memo, st.editor.user, st.editor.bank, st.editor.sound};
}
inline void SetCursor(ProgramState& st, Position p) {
  st.editor.memo = p.memo;
  st.editor.user = p.user;
  st.editor.bank = p.bank;
  st.editor.sound = p.sound;
}
inline Position Origin(const CopyBuffer& b) {
  return {b.originMemo, b.originUser, b.originBank, b.originSound};
}
inline void SetOrigin(CopyBuffer& b, Position p) {
  b.originMemo = p.memo;
  b.originUser = p.user;
  b.originBank = p.bank;
  b.originSound = p.sound;
}

}  // namespace velmorant::testing
