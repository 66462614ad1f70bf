#include "editor/dispatch.h"

#include <array>
#include <string_view>

#include "editor/bank_transfer.h"
#include "editor/edit_keys.h"
#include "editor/find.h"
#include "editor/help.h"
#include "editor/history.h"
#include "editor/lists.h"
#include "editor/naming.h"
#include "editor/navigation.h"
#include "editor/print.h"
#include "editor/search.h"
#include "editor/single_sound.h"
#include "editor/transfer.h"
#include "editor/undo.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/program.h"

namespace velmorant {

namespace {

constexpr std::string_view kFunctionLine =
    "1=Name Bank    2=Name Sound  3=Copy Sound  4=Insert Sound  5=Swap Sound         "
    "6=Clear Sound  7=Load Sound  8=Save Sound  9=Search        0=Compare";
static_assert(kFunctionLine.size() == 148);

// The digit of a one-character key "1" to "9", or 0.
int DigitKey(std::string_view key) {
  if (key.size() != 1 || key[0] < '1' || key[0] > '9') return 0;
  return key[0] - '0';
}

// The slot a bookmark-store key stores into, or 0.
int StoreSlot(std::string_view key) {
  if (const int digit = AltDigit(key); digit != 0) return digit;
  for (const editkey::StoreKey& store : editkey::kBookmarkStoreUs)
    if (IsCharacter(key, store.ch)) return store.slot;
  for (std::size_t i = 0; i < editkey::kBookmarkStore.size(); ++i)
    if (IsCharacter(key, editkey::kBookmarkStore[i])) return static_cast<int>(i) + 1;
  return 0;
}

// Slots come from setup files and may hold any numbers: only a set slot whose position the
// editor can show is taken over (an empty slot is not showable).
void RecallBookmark(Program& p, int slot) {
  const Bookmark& mark = p.state.bookmarks.slots[static_cast<std::size_t>(slot)];
  if (!mark.IsShowable()) return;
  p.state.editor.MoveTo(mark);
}

void StoreBookmark(Program& p, int slot) {
  p.state.bookmarks.slots[static_cast<std::size_t>(slot)] = p.state.editor;  // the cursor's place
  PlayTone(p, tone::kBookmark);
  AddNotice(p.state, "Bookmark " + std::to_string(slot) + " stored");
}

// Whether the cursor stands on one sound (not on the whole-bank mark).
bool OnOneSound(const Program& p) {
  return p.state.editor.IsOneSound();
}

// Whether the cursor stands on the whole-bank mark of a bank.
bool OnWholeBank(const Program& p) {
  return p.state.editor.HasBank() && p.state.editor.IsWholeBank();
}

void ToggleLock(Program& p) {
  // The lock ties the buffer's origin to the cursor: a sound, or on the whole-bank mark the
  // bank, which then follows the cursor bank by bank.
  if (!OnOneSound(p) && !OnWholeBank(p)) return;
  ToggleBufferLock(p);
}

// What a function of the function line needs of the copy buffer.
enum class BufferUse {
  kNone,    // works without it
  kData,    // writes or compares what it holds (a sound for a sound, a bank for a bank)
  kOrigin,  // exchanges with its origin, which must be a sound or a bank as at the cursor
};

// One choice of the function line: the key that picks it, the function on one sound, the
// function on the whole-bank mark (none: the choice does nothing there), and what it needs of
// the buffer. A choice whose needs are not met does nothing.
struct FunctionChoice {
  char key;
  void (*run)(Program&);
  void (*runOnBank)(Program&);
  bool needsOneSound;  // elsewhere than on the whole-bank mark
  BufferUse buffer;
};

// clang-format off
constexpr std::array<FunctionChoice, 10> kFunctionChoices = {{
    // key  run            runOnBank      needsOneSound  buffer
    {'1',  NameBank,      NameBank,      false,         BufferUse::kNone},
    {'2',  NameSound,     nullptr,       true,          BufferUse::kNone},
    {'3',  CopySound,     CopyBank,      true,          BufferUse::kNone},
    {'4',  InsertSound,   InsertBank,    true,          BufferUse::kData},
    {'5',  SwapSound,     SwapBank,      true,          BufferUse::kOrigin},
    {'6',  ClearSound,    ClearBank,     true,          BufferUse::kNone},
    {'7',  LoadSound,     LoadBank,      true,          BufferUse::kNone},
    {'8',  SaveSound,     SaveBank,      true,          BufferUse::kNone},
    {'9',  SearchSounds,  SearchSounds,  false,         BufferUse::kNone},
    {'0',  CompareSound,  CompareBank,   true,          BufferUse::kData},
}};
// clang-format on

// Whether the buffer can serve a function that uses it: a buffer from a sound serves one
// sound and one from a bank the whole-bank mark. A mismatch says why nothing is done.
bool BufferFits(Program& p, BufferUse use, bool onBank) {
  const CopyBuffer& b = p.state.copyBuffer;
  if (use == BufferUse::kNone) return true;
  // With an empty buffer Insert and Compare find nothing to use and Swap is not run.
  if (!b.HasOrigin()) return use == BufferUse::kData;
  const bool holdsBank = b.origin.IsWholeBank();
  if (holdsBank == onBank) return true;
  AddNotice(p.state, holdsBank
                         ? "The buffer holds a bank: B marks the whole bank to use it"
                         : "The buffer holds one sound: 3 on the whole bank (B) takes a bank");
  return false;
}

// Enter: the function line, one more key, and at most one function.
void FunctionLine(Program& p) {
  MessageLine(p, kFunctionLine);
  const KeyName choice = ReadKey(p);
  // The digits 1 to 9 leave the line on the screen for the chosen function's own messages to
  // replace; any other key removes it.
  if (DigitKey(choice) == 0) MessageLine(p, "");
  for (const FunctionChoice& function : kFunctionChoices) {
    if (!IsCharacter(choice, function.key)) continue;
    const bool onBank = OnWholeBank(p);
    void (*run)(Program&) = onBank ? function.runOnBank : function.run;
    if (run == nullptr) return;
    if (!onBank && function.needsOneSound && !OnOneSound(p)) return;
    if (!BufferFits(p, function.buffer, onBank)) return;
    run(p);
    return;
  }
}

}  // namespace

bool HandleEditKey(Program& p, const KeyName& key) {
  EditorState& ed = p.state.editor;
  CopyBuffer& buffer = p.state.copyBuffer;

  // The help is shown over the edit screen and gives it back as it was: neither F1 nor the
  // key that closes the help is handled otherwise, and a locked buffer is not re-read.
  if (key == keyname::kF1 || IsCharacter(key, editkey::kHelp)) {
    HelpScreen(p);
    return true;
  }
  // "F3 = next same sound" stands on the status row until the next key.
  ed.sameSoundHit = false;
  if (IsLetter(key, editkey::kFurtherSearch)) {
    AdvanceCursor(p);
    FurtherSearch(p);
    return true;
  }
  if (ed.searchHit) {
    MessageLine(p, "");
    ed.searchHit = false;
  }
  if (key == keyname::kEscape) return false;
  // Undo and redo end the handling here: the lock's refresh does not run for them, so they
  // leave the copy buffer as it is.
  if (IsCharacter(key, editkey::kUndo)) {
    UndoChange(p);
    return true;
  }
  if (IsCharacter(key, editkey::kRedo)) {
    RedoChange(p);
    return true;
  }

  const CursorMove move = MoveCursor(p, key);
  if (move == CursorMove::kLeftWholeBank) return true;
  // While locked the buffer is re-read from its origin on every key that gets this far, so
  // a function chosen next always works with the bytes now on disk.
  if (buffer.locked && buffer.HasOrigin()) RefreshCopyBuffer(p);
  if (move == CursorMove::kMoved) return true;

  if (SwitchMemo(p, key)) return true;
  if (const int slot = DigitKey(key); slot != 0) {
    RecallBookmark(p, slot);
    return true;
  }
  if (const int slot = StoreSlot(key); slot != 0) {
    StoreBookmark(p, slot);
    return true;
  }
  if (IsLetter(key, editkey::kMarkBank)) {
    if (ed.HasBank()) ed.sound = kWholeBank;
  } else if (IsLetter(key, editkey::kLock)) {
    ToggleLock(p);
  } else if (IsLetter(key, editkey::kPrint)) {
    PrintMemo(p);
  } else if (IsLetter(key, editkey::kExportNames)) {
    ExportNames(p);
  } else if (key == keyname::kReturn) {
    FunctionLine(p);
  } else if (key == keyname::kF3) {
    FindSameSound(p);
  } else if (key == keyname::kF4) {
    ShowDuplicates(p);
  } else if (key == keyname::kF5) {
    CompareMemos(p);
  } else if (key == keyname::kF6) {
    ShowHistory(p);
  } else if (key == keyname::kF7) {
    FindInCollection(p);
  } else if (key == keyname::kF9) {
    ListAllHits(p);
  }
  return true;
}

}  // namespace velmorant
