/*
 * Turns keys into changes of the editor's place, written straight into the shared program state.
 * MoveCursor and SwitchMemo each report whether the key was theirs, so a caller can try the other.
 * AdvanceCursor takes no key and steps through the sounds in order.
 */
#include "editor/navigation.h"

#include "editor/edit_keys.h"
#include "shell/key_name.h"
#include "store/program.h"

namespace velmorant {

namespace {

// Meant for steps of one: with last 8, 9 gives 1 and 0 gives 8, whatever the overshoot.
int Wrap(int value, int last) {
  if (value < 1) return last;
  if (value > last) return 1;
  return value;
}

int OtherUser(int user) {
  return user == 1 ? 2 : 1;
}

}  // namespace

CursorMove MoveCursor(Program& p, std::string_view key) {
  EditorState& ed = p.state.editor;
  CopyBuffer& buffer = p.state.copyBuffer;
  const bool up = key == keyname::kUp;
  const bool down = key == keyname::kDown;
  const bool pageUp = key == keyname::kPageUp;
  const bool pageDown = key == keyname::kPageDown;
  const bool userKey = IsLetter(key, editkey::kOtherUser);
  if (!up && !down && !pageUp && !pageDown && !userKey) return CursorMove::kNone;

  // The mark is no sound number to step from. Returning here also keeps a locked origin still.
  if ((up || down) && ed.sound == kWholeBank) {
    ed.sound = up ? 8 : 1;
    return CursorMove::kLeftWholeBank;
  }

  const int step = (up || pageUp) ? -1 : 1;
  if (up || down) {
    ed.sound = Wrap(ed.sound + step, kSoundsPerBank);
  } else if (pageUp || pageDown) {
    ed.bank = Wrap(ed.bank + step, kBanksPerUser);
  } else {
    ed.user = OtherUser(ed.user);
  }

  // The origin follows only a filled buffer: an empty one has no origin to move.
  if (buffer.locked && buffer.HasOrigin()) {
    // The origin wraps by its own numbers: Down takes a cursor on sound 8 to 1 and an origin on 3
    // to 4.
    if (up || down) {
      // An origin that is a whole bank keeps its mark: it follows bank by bank.
      if (buffer.origin.IsOneSound())
        buffer.origin.sound = Wrap(buffer.origin.sound + step, kSoundsPerBank);
    } else if (pageUp || pageDown) {
      buffer.origin.bank = Wrap(buffer.origin.bank + step, kBanksPerUser);
    } else {
      buffer.origin.user = OtherUser(buffer.origin.user);
    }
  }
  return CursorMove::kMoved;
}

bool SwitchMemo(Program& p, std::string_view key) {
  EditorState& ed = p.state.editor;
  const int count = p.state.memoTable.memoCount;
  if (IsCharacter(key, editkey::kNextMemo)) {
    ed.memo = ed.memo + 1 > count ? 1 : ed.memo + 1;
    return true;
  }
  if (IsCharacter(key, editkey::kPreviousMemo)) {
    ed.memo = ed.memo - 1 < 1 ? count : ed.memo - 1;
    return true;
  }
  return false;
}

void AdvanceCursor(Program& p) {
  EditorState& ed = p.state.editor;
  // Each return stops the carry: user 1, bank 16, sound 8 becomes user 2, bank 1, sound 1.
  if (++ed.sound <= kSoundsPerBank) return;
  ed.sound = 1;
  if (++ed.bank <= kBanksPerUser) return;
  ed.bank = 1;
  if (++ed.user <= kUsers) return;
  ed.user = 1;
  // On the last memo the cursor comes round to that memo's first sound.
  if (ed.memo < p.state.memoTable.memoCount) ++ed.memo;
}

}  // namespace velmorant
