#include "store/single_sound_file.h"

#include "platform/files/file.h"
#include "store/program.h"

namespace velmorant {

void ReadClearTemplate(Program& p) {
  // Only read, and never created: a missing file (or a link to nothing) reads as empty.
  File file = File::OpenToRead(p.files, "clear.snd");
  file.ReadAt(1, p.state.clearTemplate.bytes);
  file.Close();
}

std::string SingleSoundFileName(const std::string& entry) {
  std::string name = entry.substr(0, 8);
  std::string last = name.size() >= 4 ? name.substr(name.size() - 4) : name;
  for (char& c : last)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (last != ".SND") name += ".SND";
  return name;
}

}  // namespace velmorant
