/*
 * Sounds bells and tones by writing control bytes to a terminal descriptor. Beeps and tones share
 * the start time of the last bell, and each waits on it before writing, so that two sounds do not
 * run together. A tone sets the console's pitch and length, rings the bell, waits for it to end
 * and then restores the defaults.
 */
#include "platform/devices/speaker.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace velmorant {

std::string ConsoleBellSettings(int frequency, int milliseconds) {
  // The console plays nothing for a length of 2000 ms or more but a bell without end for 0.
  if (milliseconds > 1999) milliseconds = 1999;
  // A length of 0 would start the endless bell, so the shortest is 1 ms.
  if (milliseconds < 1) milliseconds = 1;
  return "\x1b[10;" + std::to_string(frequency) + "]\x1b[11;" + std::to_string(milliseconds) + "]";
}

bool IsVirtualConsole(int fd) {
  char type = 0;
  return ::ioctl(fd, KDGKBTYPE, &type) == 0;
}

SpeakerTiming SpeakerTiming::Real() {
  return SpeakerTiming{[] { return std::chrono::steady_clock::now(); },
                       [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }};
}

TerminalSpeaker::TerminalSpeaker(int terminalFd)
    : TerminalSpeaker(terminalFd, IsVirtualConsole(terminalFd), SpeakerTiming::Real()) {}

TerminalSpeaker::TerminalSpeaker(int terminalFd, bool virtualConsole, SpeakerTiming timing)
    : fd_(terminalFd), virtualConsole_(virtualConsole), timing_(std::move(timing)) {}

// The speaker raises no failures: a terminal that cannot take a bell stays silent.
void TerminalSpeaker::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking terminal with a full buffer gets up to 100 ms to make room; after that the
      // remaining bytes are dropped, so a stuck terminal cannot hang the program.
      pollfd out{fd_, POLLOUT, 0};
      if (::poll(&out, 1, 100) <= 0) return;
    } else {
      return;
    }
  }
}

void TerminalSpeaker::SpaceFromLastBell() {
  if (!lastBell_) return;
  const auto since = timing_.now() - *lastBell_;
  if (since < kBellGap) {
    // Rounded up so that the gap is never cut short: 150 ms after the last bell this sleeps 70 ms.
    timing_.sleep(std::chrono::ceil<std::chrono::milliseconds>(kBellGap - since));
  }
}

void TerminalSpeaker::Beep() {
  SpaceFromLastBell();
  lastBell_ = timing_.now();
  Write("\a");
}

void TerminalSpeaker::Tone(int frequency, int ticks) {
  if (!virtualConsole_ || frequency <= 0 || ticks <= 0) return;
  const int milliseconds = ticks * kTickMilliseconds;
  SpaceFromLastBell();
  // The start of the tone is recorded, not its end. After a tone of 2 ticks (110 ms) the next bell
  // waits about 110 ms more; after 4 ticks (220 ms) it need not wait.
  lastBell_ = timing_.now();
  Write(ConsoleBellSettings(frequency, milliseconds) + "\a");
  // The write returns while the bell still sounds, so the tone's length is waited out here before
  // the settings are put back.
  timing_.sleep(std::chrono::milliseconds(milliseconds));
  Write(kConsoleBellDefaults);
}

}  // namespace velmorant
