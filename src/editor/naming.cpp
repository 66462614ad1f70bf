#include "editor/naming.h"

#include <string>

#include "editor/edit_layout.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

bool MemoInRange(int memo) {
  return memo >= 0 && memo <= kMaxMemos;
}

// Writes the 16 name bytes at their position in the memo's memory file, in one call, and
// flushes them to the disk before the file is closed. Nothing else in the file is touched.
void WriteNameToFile(Program& p, const std::string& fileName, long long position,
                     const std::string& name) {
  File file = File::OpenOrCreate(p.files, p.drives.Resolve(fileName));
  WriteName(file, position, name);
  file.Sync();
  file.Close();
}

}  // namespace

void NameBank(Program& p) {
  const EditorState& ed = p.state.editor;
  if (!MemoInRange(ed.memo) || ed.user < 1 || ed.user > 2 || ed.bank < 1 || ed.bank > 16) return;
  Memo& memo = p.state.CurrentMemo();
  std::string& entry = memo.bankNames[static_cast<std::size_t>(BankIndex(ed.user, ed.bank))];
  std::string name = entry;
  if (EditField(p, edit_layout::BankRow(ed.bank), edit_layout::kBankNameColumn, name) ==
      keyname::kEscape)
    return;
  if (name.size() > kNameLength) name.resize(kNameLength);
  // The table takes the name first: if the file cannot be written, the screen still shows it.
  entry = name;
  WriteNameToFile(p, memo.fileName, BankNamePosition(ed.user, ed.bank), name);
}

void NameSound(Program& p) {
  const EditorState& ed = p.state.editor;
  // Only one sound of the current bank can be named; the whole-bank mark names none.
  if (!MemoInRange(ed.memo) || !ValidSound(ed.user, ed.bank, ed.sound)) return;
  Memo& memo = p.state.CurrentMemo();
  std::string& entry =
      memo.soundNames[static_cast<std::size_t>(SoundIndex(ed.user, ed.bank, ed.sound))];
  std::string name = entry;
  if (EditField(p, edit_layout::SoundRow(ed.sound), edit_layout::kSoundNameColumn, name) ==
      keyname::kEscape)
    return;
  if (name.size() > kNameLength) name.resize(kNameLength);
  entry = name;
  WriteNameToFile(p, memo.fileName, RecordPosition(ed.user, ed.bank, ed.sound), name);
}

}  // namespace velmorant
