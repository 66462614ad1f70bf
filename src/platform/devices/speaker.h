#pragma once
// The speaker on a real terminal: the beep is the terminal's bell; a tone is played only where
// the Linux virtual console can play one, and is silent (and costs no waiting) elsewhere.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

// The Linux console's settings for its next bells: pitch in Hz and length in milliseconds
// (the console takes lengths below 2000 ms only; a longer one is cut to 1999 ms).
std::string ConsoleBellSettings(int frequency, int milliseconds);
// Back to the console's own pitch and length, so the plain beep stays the usual one.
inline constexpr std::string_view kConsoleBellDefaults = "\x1b[10]\x1b[11]";
// Whether the descriptor is a Linux virtual console: only there does the keyboard-type ioctl
// succeed (terminal emulators, remote logins, pipes and files refuse it).
bool IsVirtualConsole(int fd);

// The clock and the sleep the speaker paces its bells and tones by.
struct SpeakerTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  static SpeakerTiming Real();
};

class TerminalSpeaker {
 public:
  // Bells closer together than this are spaced out, so that a terminal (or the console, whose
  // own bell lasts 125 ms) does not merge them into one.
  static constexpr std::chrono::milliseconds kBellGap{220};
  // One tick of the 18.2 Hz clock.
  static constexpr int kTickMilliseconds = 55;

  // Probes the terminal behind the descriptor once.
  explicit TerminalSpeaker(int terminalFd);
  // A speaker with the probe's verdict and the timing given.
  TerminalSpeaker(int terminalFd, bool virtualConsole, SpeakerTiming timing);

  void Beep();
  void Tone(int frequency, int ticks);
  bool OnVirtualConsole() const { return virtualConsole_; }

 private:
  void Write(std::string_view bytes);
  // Waits until the last bell is at least kBellGap ago.
  void SpaceFromLastBell();

  int fd_;
  bool virtualConsole_ = false;
  SpeakerTiming timing_;
  std::optional<std::chrono::steady_clock::time_point> lastBell_;
};

}  // namespace velmorant
