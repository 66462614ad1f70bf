#pragma once
// The cursor keys of the edit screen. User, bank and sound wrap each on its own, with no carry
// from one into the next; while the copy buffer is locked, its origin takes the same step.

#include <string_view>

namespace velmorant {

struct Program;

enum class CursorMove {
  kNone,           // not a cursor key
  kMoved,          // the cursor (and, while locked, the buffer's origin) moved
  kLeftWholeBank,  // Up or Down only left the whole-bank mark; nothing else happens
};

// Up, Down, Page Up, Page Down, and the other-user key in either case.
CursorMove MoveCursor(Program& p, std::string_view key);
// The next-memo key "m" and the previous-memo key "M"; returns whether the key was one of them.
bool SwitchMemo(Program& p, std::string_view key);
// One sound on, carrying into bank, user and (up to the last loaded memo) memo.
void AdvanceCursor(Program& p);

}  // namespace velmorant
