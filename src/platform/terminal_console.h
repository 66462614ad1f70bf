#pragma once
// The console on a real terminal, through ncursesw.
//
// Presenting draws the whole 80 x 25 model over the same curses window and lets curses send only
// the cells that changed since the last frame. Every byte is drawn as its code-page-850 glyph
// (bytes 0-31 and 127 as the PC symbols), so nothing taken from a file acts as a control on the
// terminal. A terminal smaller than 80 x 25 shows a notice until it is made large enough; a
// larger one shows the screen at the top left.
//
// Keys are read in raw mode with the terminal's keypad on and decoded by KeyDecoder. Ctrl-C
// arrives as a key and does nothing; a SIGINT, SIGTERM, SIGHUP or SIGQUIT sent to the program,
// and a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL), restore the terminal before the
// program ends by the signal.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/speaker.h"

struct screen;  // curses' SCREEN

namespace velmorant {

struct TerminalOptions {
  // The terminal's input and output; null for standard input and standard output.
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
  // The terminal type; null for the environment's.
  const char* terminalType = nullptr;
  // Whether crash and termination signals restore this terminal. Only one console at a time
  // may own the signals (the program's; tests that open a second one on a pseudo-terminal
  // leave it off).
  bool ownSignals = true;
  // Whether UTF-8 may be used; off draws the ASCII stand-ins as on a terminal without UTF-8.
  bool allowUtf8 = true;
};

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  explicit TerminalConsole(const TerminalOptions& options);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Present() override;
  Key NextKey() override;
  std::optional<Key> WaitKey(int milliseconds) override;
  std::optional<Key> PollKey() override;
  void Beep() override;
  void Tone(int frequency, int ticks) override;

  // Ends curses and gives the terminal back in the mode it had. With `keepLastFrame` the text
  // of the last frame is written to the terminal's normal screen after clearing it, so what the
  // program showed last (the exit text) stays when curses leaves the alternate screen, and the
  // shell's prompt comes below it. Safe to call twice; the destructor calls it without.
  void Close(bool keepLastFrame);

  bool Utf8() const { return utf8_; }
  // 16, 8, or 0 for a terminal without colours.
  int Colours() const { return colours_; }

  // Writes the terminal's reset sequence and puts back the terminal mode saved when the console
  // that owns the signals started. Async-signal-safe; does nothing when no console is open.
  static void RestoreTerminal();

 private:
  void Open(const TerminalOptions& options);
  // Puts back the signal handlers that were there before the console took them.
  void RestoreSignals();
  void DrawModel();
  void PlaceCursor();
  // Shows the notice on a terminal smaller than the screen until it is large enough.
  void WaitForLargeEnough();
  void Resized();
  enum class Read { kInput, kTimeout, kResize };
  Read ReadInput(int milliseconds, TerminalInput& input);
  // The next key within the time (negative: no limit); nullopt when the time ran out.
  std::optional<Key> DecodeKey(int milliseconds);
  short PairFor(int fg, int bg, unsigned& attributes);
  std::string FrameText() const;

  ::screen* terminal_ = nullptr;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  int outputFd_ = -1;
  bool ownSignals_ = false;
  bool closed_ = true;
  bool utf8_ = true;
  int colours_ = 0;
  int cursorShown_ = -1;  // what curs_set last got
  short nextPair_ = 1;
  short pairs_[16][16] = {};
  int readErrors_ = 0;
  std::string previousLocale_;
  KeyDecoder decoder_;
  std::unique_ptr<TerminalSpeaker> speaker_;
};

// The character drawn for a byte on a terminal without UTF-8: `ascii` is the stand-in, and
// `lineDrawing`, when not 0, the character of the VT100 line-drawing set that curses maps to
// the terminal's own (box lines, corners, shades, arrows).
struct AsciiGlyph {
  char ascii;
  char lineDrawing;
};
AsciiGlyph AsciiStandIn(std::uint8_t byte);

// The curses colour of one of the program's colour numbers 0-7 (curses has red and blue,
// cyan and brown the other way round).
int CursesColour(int programColour);

}  // namespace velmorant
