#include "editor/single_sound.h"

#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/done_message.h"
#include "store/memory_file.h"
#include "store/open_file.h"
#include "store/program.h"
#include "store/record_file.h"

namespace velmorant {

namespace {

constexpr std::string_view kSoundFileHelp[] = {
    "SINGLE SOUND: the name of the sound file (.SND), as listed above.",
    "Save Sound writes the sound at the cursor into it; Load Sound writes its",
    "sound over the one at the cursor. The name is cut to 8 characters and",
    "gets .SND unless it ends in .SND.",
};

}  // namespace

void SaveSound(Program& p) {
  std::string name;
  if (!ChooseRecordFile(p, {"*** Save single sound ***", "*.snd", kSoundFileHelp, ".SND"}, name))
    return;
  // The cursor's memo must be one of the table's entries (memo 0 has no file name, so opening
  // it fails as any unnamed file does); a cursor on no single sound (the whole bank) raises 5
  // before any file is opened.
  Memo& memo = p.state.memoTable.At(p.state.editor.memo);
  const long long position = RecordPosition(p.state.editor);

  // The memory file is only read. The single-sound file is written in place (a longer one
  // keeps its bytes after the record) or created; one that this save created and could not
  // write goes again, so a failed save leaves no empty file behind.
  File memoryFile = OpenForBytes(p, memo.fileName);
  File soundFile = File::OpenForChange(p.files, p.drives.Resolve(name));
  SoundRecord record{};
  try {
    memoryFile.ReadAt(position, record);
    soundFile.WriteAt(1, record);
    soundFile.Sync();
    soundFile.Close();
  } catch (...) {
    soundFile.RemoveCreated();
    throw;
  }
  memoryFile.Close();
  PlayTone(p, tone::kFinished);
  AddNotice(p.state, "Saved " +
                         ShownName(std::string(record.begin(), record.begin() + kNameLength)) +
                         " from " + PlaceText(memo.fileName, p.state.editor) + " to " + name);
}

void LoadSound(Program& p) {
  std::string name;
  if (!ChooseRecordFile(p, {"*** load single sound ***", "*.snd", kSoundFileHelp, ".SND"}, name))
    return;
  // The same checks as for saving, in the same order.
  const EditorState& e = p.state.editor;
  Memo& memo = p.state.memoTable.At(e.memo);
  const FilePosition position = RecordPosition(e);

  // The single-sound file is only read, so it is opened for reading: a write-protected one
  // loads as well. A missing one is refused before anything is opened or created.
  File soundFile = OpenExistingFile(p, name, false);
  const std::string path = p.drives.Resolve(memo.fileName);
  File memoryFile = File::OpenOrCreate(p.files, path);
  SoundRecord record{};
  soundFile.ReadAt(1, record);
  Change change(p, JournalFunction::kLoadSound);
  change.ReadRange(change.AddFile(memoryFile, memo.fileName, path), position, record);
  change.Write(ChangeTone::kFinished, [&] {
    memo.SoundName(e) = std::string(record.begin(), record.begin() + kNameLength);
    memoryFile.Close();
    soundFile.Close();
    MessageLine(p, "");
    AddNotice(p.state, "Loaded " + ShownName(memo.SoundName(e)) + " from " + name + " into " +
                           PlaceText(memo.fileName, e));
  });
}

}  // namespace velmorant
