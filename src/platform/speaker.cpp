#include "platform/speaker.h"

#include <unistd.h>

namespace velmorant {

// TODO(print): the console probe and tones.
TerminalSpeaker::TerminalSpeaker(int terminalFd) : fd_(terminalFd) {}
void TerminalSpeaker::Beep() {
  const char bell = '\a';
  (void)!::write(fd_, &bell, 1);
}
void TerminalSpeaker::Tone(int, int) {}

}  // namespace velmorant
