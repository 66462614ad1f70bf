#include "platform/terminal_console.h"

namespace velmorant {

// TODO(terminal): the ncursesw console.
TerminalConsole::TerminalConsole() {}
TerminalConsole::~TerminalConsole() {}
void TerminalConsole::Present() {}
Key TerminalConsole::ReadKey() { throw InputEnded(); }
std::optional<Key> TerminalConsole::WaitKey(int) { return std::nullopt; }
std::optional<Key> TerminalConsole::PollKey() { return std::nullopt; }
void TerminalConsole::Beep() {}
void TerminalConsole::Tone(int, int) {}

}  // namespace velmorant
