#pragma once
// A terminal console on the terminal side of a pseudo-terminal that the test holds the other
// side of: what the console sends is read there, and keys are typed into it.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/terminal/terminal_console.h"

namespace velmorant::testing {

// A pseudo-terminal of 80 x 25 (or a given size) with a console on its terminal side.
class PtyConsole {
 public:
  explicit PtyConsole(const char* terminalType, bool allowUtf8 = true, int rows = 25,
                      int columns = 80, int escapeDelay = 25, MonochromeStyle monochrome = nullptr);
  ~PtyConsole();
  PtyConsole(const PtyConsole&) = delete;
  PtyConsole& operator=(const PtyConsole&) = delete;

  // Everything the console sent since the last call.
  std::string Output();
  // Bytes as the terminal's keyboard sends them.
  void Send(const std::string& bytes);

  TextScreen& Screen() { return console->Screen(); }
  std::unique_ptr<TerminalConsole> console;
  std::string started;  // what starting the console sent

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
};

// The output without its CSI sequences (cursor moves and colours).
std::string WithoutCsi(const std::string& s);
// How often `c` occurs in `s`.
std::size_t Count(const std::string& s, char c);

}  // namespace velmorant::testing
