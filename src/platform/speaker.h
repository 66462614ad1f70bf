#pragma once
// The speaker on a real terminal: the beep is the terminal's bell; a tone is played only where
// the Linux virtual console can play one, and is silent (and costs no waiting) elsewhere.

namespace velmorant {

class TerminalSpeaker {
 public:
  // Probes the terminal behind the descriptor once.
  explicit TerminalSpeaker(int terminalFd);
  void Beep();
  void Tone(int frequency, int ticks);
  bool OnVirtualConsole() const { return virtualConsole_; }

 private:
  int fd_;
  bool virtualConsole_ = false;
};

}  // namespace velmorant
