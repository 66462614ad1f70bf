/*
 * Turns what is typed at a file prompt into a record file's name, and fills the clear template
 * from disk. ChooseRecordFile repeats its prompt after each listing of drive A and leaves the
 * caller's name untouched on the end answer. The naming itself happens in FileNameWithExtension,
 * which SingleSoundFileName shares.
 */
#include "store/record_file.h"

#include "platform/files/file.h"
#include "shell/palette.h"
#include "store/list_files.h"
#include "store/program.h"

namespace velmorant {

namespace {

bool IsAnswer(const std::string& line, char capital) {
  return line.size() == 1 && (line[0] == capital || line[0] == capital - 'A' + 'a');
}

}  // namespace

bool ChooseRecordFile(Program& p, const RecordFileKind& kind, std::string& name) {
  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Clear();
  s.PrintLine(kind.title);
  s.PrintLine("");
  ListFiles(p, std::string(kind.pattern));
  while (true) {
    std::string entry = PromptLine(p, "File (D=Disk/E=End):", kind.help);
    if (IsAnswer(entry, 'E')) return false;
    if (IsAnswer(entry, 'D')) {
      ListFiles(p, "A:*.*");
      continue;
    }
    name = FileNameWithExtension(entry, kind.extension);
    return true;
  }
}

void ReadClearTemplate(Program& p) {
  // Only read, and never created: a missing file (or a link to nothing) reads as empty.
  File file = File::OpenToRead(p.files, "clear.snd");
  file.ReadAt(1, p.state.clearTemplate.bytes);
  file.Close();
}

std::string FileNameWithExtension(const std::string& entry, std::string_view extension) {
  std::string name = entry.substr(0, 8);
  // A name under four characters is compared whole, since size() - 4 would wrap around. "lead.snd"
  // yields ".SND" and stays as typed; "bass" becomes "bass.SND".
  std::string last = name.size() >= 4 ? name.substr(name.size() - 4) : name;
  for (char& c : last)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (last != extension) name += extension;
  return name;
}

std::string SingleSoundFileName(const std::string& entry) {
  return FileNameWithExtension(entry, ".SND");
}

}  // namespace velmorant
