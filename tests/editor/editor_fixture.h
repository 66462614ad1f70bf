#pragma once
// Memos and positions for the editor tests: memory files made by MakeMemoryFile in the scratch
// directory, loaded into the memo tables by TestProgram::PutMemo.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/edit_screen.h"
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

// A test that types keys into the edit screen of a TestProgram and reads what it showed.
struct EditScreenTest : ::testing::Test {
  TestProgram t;
  Program& p = t.program;

  Bytes File(const std::string& name) const { return TestProgram::ReadFile(t.Dir() / name); }
  // Types keys into the edit screen until they run out; the screen then shows what follows.
  void Keys(const std::vector<std::string>& keys) {
    t.console.ClearSounds();
    t.console.Type(keys);
    t.Call([](Program& q) { EditScreen(q); });
    ASSERT_EQ(t.console.PendingKeys(), 0u);
  }
  // The message line (rows 23 and 24 but the last cell) without its trailing blanks.
  std::string Message() const {
    std::string m = t.Row(23) + t.Row(24, 1, 79);
    return m.substr(0, m.find_last_not_of(' ') + 1);
  }
  SoundEvent LastSound() const {
    return t.console.Sounds().empty() ? SoundEvent::Pause(-1) : t.console.Sounds().back();
  }
};

}  // namespace velmorant::testing
