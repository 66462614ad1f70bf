#pragma once
// Memos and positions for the editor tests: memory files made by MakeMemoryFile in the scratch
// directory, loaded into the memo tables by TestProgram::PutMemo.

#include <algorithm>
#include <ostream>
#include <string>

#include "support/test_program.h"

namespace velmorant::testing {

// Memos 1 to count from "M1.tm", "M2.tm", ... with seeds 1, 2, ...
inline void PutMemos(TestProgram& t, int count) {
  for (int memo = 1; memo <= count; ++memo)
    t.PutMemo(memo, "M" + std::to_string(memo) + ".tm", memo);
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
