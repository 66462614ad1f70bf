#pragma once
// The console on a real terminal, through ncursesw.

#include "platform/console.h"

namespace velmorant {

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;
  void Present() override;
  Key ReadKey() override;
  std::optional<Key> WaitKey(int milliseconds) override;
  std::optional<Key> PollKey() override;
  void Beep() override;
  void Tone(int frequency, int ticks) override;
};

}  // namespace velmorant
