#pragma once
// Memos and positions for the editor tests: memory files made by MakeMemoryFile in the scratch
// directory, loaded into the memo tables by TestProgram::PutMemo.

#include <algorithm>
#include <string>

#include "support/test_program.h"

namespace velmorant::testing {

// Memos 1 to count from "M1.tm", "M2.tm", ... with seeds 1, 2, ...
inline void PutMemos(TestProgram& t, int count) {
  for (int memo = 1; memo <= count; ++memo)
    t.PutMemo(memo, "M" + std::to_string(memo) + ".tm", memo);
}

// The cursor's position.
inline Position Cursor(const ProgramState& st) {
  return st.editor;
}

}  // namespace velmorant::testing
