/*
 * Fills the clear template with the bytes of clear.snd from position 1, opening and closing the
 * file within one call.
 */
#include "store/single_sound.h"

#include "platform/file.h"

namespace velmorant {

void ReadClearTemplate(Program& p) {
  File file = File::OpenOrCreate(p.files, "clear.snd");
  file.ReadAt(1, p.state.clearTemplate.bytes);
  file.Close();
}

// TODO(store): the single-sound dialogs.
void SaveSound(Program&) {}
void LoadSound(Program&) {}
std::string SingleSoundFileName(const std::string& entry) { return entry; }

}  // namespace velmorant
