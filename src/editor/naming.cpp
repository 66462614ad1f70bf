#include "editor/naming.h"

#include <string>

#include "editor/edit_layout.h"
#include "platform/files/file.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/done_message.h"
#include "store/memory_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

// Writes the 16 name bytes at their position in the memo's memory file, in one call, and
// flushes them to the disk before the file is closed. Nothing else in the file is touched.
void WriteNameToFile(Program& p, JournalFunction function, const std::string& fileName,
                     FilePosition position, const std::string& name) {
  WriteRange(p, function, fileName, position, NameBytes(name), ChangeTone::kNone).Close();
}

}  // namespace

void NameBank(Program& p) {
  const EditorState& ed = p.state.editor;
  Memo* memo = p.state.memoTable.Find(ed.memo);
  if (memo == nullptr || !ed.HasBank()) return;
  std::string& entry = memo->BankName(ed);
  std::string name = entry;
  if (EditField(p, edit_layout::BankRow(ed.bank), edit_layout::kBankNameColumn, name) ==
      keyname::kEscape)
    return;
  if (name.size() > kNameLength) name.resize(kNameLength);
  // The table takes the name first: if the file cannot be written, the screen still shows it.
  entry = name;
  WriteNameToFile(p, JournalFunction::kNameBank, memo->fileName, BankNamePosition(ed), name);
  AddNotice(p.state, "Bank named " + ShownName(name) + ": " + BankPlaceText(memo->fileName, ed));
}

void NameSound(Program& p) {
  const EditorState& ed = p.state.editor;
  // Only one sound of the current bank can be named; the whole-bank mark names none.
  if (!ed.IsSoundOfMemo()) return;
  Memo& memo = p.state.memoTable.At(ed.memo);
  std::string& entry = memo.SoundName(ed);
  std::string name = entry;
  if (EditField(p, edit_layout::SoundRow(ed.sound), edit_layout::kSoundNameColumn, name) ==
      keyname::kEscape)
    return;
  if (name.size() > kNameLength) name.resize(kNameLength);
  entry = name;
  WriteNameToFile(p, JournalFunction::kNameSound, memo.fileName, RecordPosition(ed), name);
  AddNotice(p.state, "Sound named " + ShownName(name) + ": " + PlaceText(memo.fileName, ed));
}

}  // namespace velmorant
