#pragma once
// The console on a real terminal, through ncursesw.
//
// Presenting hands curses only the cells of the 80 x 25 model that changed since the last
// frame (and nothing at all when none did); curses then sends the terminal what differs from
// what it shows. Every byte is drawn as its code-page-850 glyph (bytes 0-31 and 127 as the PC
// symbols), so nothing taken from a file acts as a control on the terminal.
//
// The terminal's character set is the locale's. Under a UTF-8 locale every glyph is sent in
// UTF-8. Under a locale of another codeset (ISO-8859-1, ...) the glyphs that codeset has are
// sent in it, the box lines and other symbols come from the terminal's own line-drawing set,
// ASCII stand-ins serve for the rest, and the keyboard's bytes are read in that codeset too.
// The C and POSIX locales choose no character set: the console takes a UTF-8 locale that the
// system has (C.UTF-8), and draws line drawing and ASCII stand-ins only when there is none. A
// terminal smaller than 80 x 25 shows a notice until it is made large enough; a larger one shows
// the screen at the top left. While a key is awaited in a window that is too small, Escape quits
// (InputEnded).
//
// Keys are read byte by byte in raw mode with the terminal's keypad on and decoded by
// KeyDecoder; the terminal is asked for bracketed paste, so pasted text arrives as one paste
// key. The escape delay (how long the rest of an escape sequence may take) is the ESCDELAY
// environment variable in milliseconds, as for every curses program, else 25 ms. Inside a
// paste everything may take a second (kPasteGap): a paste lasts until its end marker through
// resizes and stops, and ends after a second without a byte.
//
// The program runs on the terminal's alternate screen where the terminal description has one.
// A terminal description without cursor addressing (dumb) is refused before anything is sent.
// With NO_COLOR set non-empty no colours are sent: the cells are drawn in the monochrome style
// of their colour pair.
//
// Ctrl-C arrives as a key and does nothing. Signals: see terminal_signals.h.

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/devices/speaker.h"
#include "platform/terminal/key_decoder.h"

struct screen;  // curses' SCREEN

namespace velmorant {

class Codeset;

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
  // The escape delay in milliseconds; negative: ESCDELAY from the environment (EscapeDelay).
  int escapeDelay = -1;
  // How the colour pairs are shown when no colours are sent (a terminal without colours, or
  // NO_COLOR set to a non-empty value); null: a coloured background reverse, a bright
  // foreground bold.
  MonochromeStyle monochrome = nullptr;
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
  Key NextKeyOrPaste() override;
  std::optional<Key> WaitKey(int milliseconds) override;
  std::optional<Key> PollKey() override;
  void Beep() override;
  void Tone(int frequency, int ticks) override;

  // Ends curses and gives the terminal back in the mode it had. With `keepLastFrame` the lines
  // of text of the last frame (the exit text) stay, the shell's prompt below them: on a
  // terminal with an alternate screen they are written as lines on the normal screen after
  // what the shell showed before; on one without, the screen is cleared and the frame written
  // as it was. Safe to call twice; the destructor calls it without.
  void Close(bool keepLastFrame);

  enum class Characters {
    kUtf8,     // every glyph in UTF-8
    kCodeset,  // the locale's codeset, the line-drawing set and ASCII stand-ins
    kAscii,    // the line-drawing set and ASCII stand-ins only
  };
  Characters CharacterSet() const { return characters_; }
  bool Utf8() const { return characters_ == Characters::kUtf8; }
  // The codeset of the console's locale, as the C library names it ("UTF-8", "ISO-8859-1").
  const std::string& CodesetName() const { return codesetName_; }
  // How many times presenting asked curses to update the terminal.
  int Updates() const { return updates_; }
  // 16, 8, or 0 for a terminal without colours and where NO_COLOR is set non-empty.
  int Colours() const { return colours_; }
  // Whether the terminal has an alternate screen that the program runs on.
  bool AlternateScreen() const { return alternateScreen_; }

  // Writes the terminal's reset sequence and puts back the terminal mode saved when the console
  // that owns the signals started. Async-signal-safe; does nothing when no console is open.
  static void RestoreTerminal();

 private:
  void Open(const TerminalOptions& options);
  // Sets the locale's character type for the terminal and how each byte is drawn.
  void ChooseCharacters(bool allowUtf8);
  // The decoder fed with one input, the keyboard's bytes read in the locale's codeset.
  std::vector<Key> Feed(TerminalInput input);
  // Puts back the signal handlers that were there before the console took them.
  void RestoreSignals();
  // Draws the cells that differ from the last presented frame (all of them after a repaint);
  // false when none did.
  bool DrawChangedCells();
  void DrawCell(int row, int column, const Cell& cell);
  void PlaceCursor();
  // Writes a control sequence to the terminal between two updates.
  void Send(const char* text);
  bool TooSmall() const;
  void DrawNotice();
  // Shows the notice on a terminal smaller than the screen until it is large enough; Escape
  // meanwhile throws InputEnded.
  void WaitForLargeEnough();
  // Paints the whole terminal again (after a resize, or whenever the terminal may have lost
  // what it showed).
  void Repaint();
  // Takes the terminal again after the program was stopped and continued.
  void Resume();
  bool TakeContinued();
  enum class Read { kInput, kTimeout, kResize, kContinued };
  // One input from the terminal within the time (negative: no limit).
  Read ReadInput(int milliseconds, TerminalInput& input);
  // How long the rest of what the decoder has under way may take.
  int WaitFor(KeyDecoder::Waiting waiting) const;
  // Feeds an input and what follows it at once to the decoder; the keys go to keys_.
  void Decode(TerminalInput input);
  // The next key within the time (negative: no limit), a paste only when accepted; nullopt
  // when the time ran out.
  std::optional<Key> DecodeKey(int milliseconds, bool acceptPaste);
  short PairFor(int fg, int bg, unsigned& attributes);
  // The frame's rows down to the last that holds text; without `blankRows` only the rows that
  // hold text.
  std::string FrameText(bool blankRows) const;

  ::screen* terminal_ = nullptr;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  int outputFd_ = -1;
  int inputFd_ = -1;
  bool ownSignals_ = false;
  bool closed_ = true;
  Characters characters_ = Characters::kUtf8;
  std::string codesetName_;
  // How each byte is drawn: as the character `wide` (which curses sends in the locale's
  // codeset), or else as `lineDrawing` of the VT100 line-drawing set or as `ascii`.
  struct Glyph {
    wchar_t wide = 0;
    char lineDrawing = 0;
    char ascii = ' ';
  };
  std::array<Glyph, 256> glyphs_{};
  // Each byte as the terminal's codeset has it, for the frame left on the normal screen.
  std::array<std::string, 256> frameBytes_{};
  // The codeset the keyboard's bytes are read in, when the locale's is not UTF-8.
  std::unique_ptr<Codeset> inputCodeset_;
  int colours_ = 0;
  MonochromeStyle monochrome_ = nullptr;
  bool alternateScreen_ = false;
  int cursorShown_ = -1;  // what curs_set last got
  // The last presented frame: the cells and the terminal cursor (shown, row, column).
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> presented_{};
  bool presentedValid_ = false;
  struct CursorMark {
    bool shown = false;
    int row = 0;
    int column = 0;
    bool operator==(const CursorMark&) const = default;
  };
  CursorMark presentedCursor_;
  int updates_ = 0;
  short nextPair_ = 1;
  short pairs_[16][16] = {};
  int readErrors_ = 0;
  int escapeDelay_ = 25;
  bool noticeShown_ = false;
  // Time allowed between the pieces of a paste: a paste ends after this long without a byte.
  static constexpr int kPasteGap = 1000;
  std::string previousLocale_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;  // decoded, not yet read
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

// The escape delay an ESCDELAY value gives: its milliseconds (at most 10,000), or 25 when it is
// missing or not a number.
int EscapeDelay(const char* value);

// The curses colour of one of the program's colour numbers 0-7 (curses has red and blue,
// cyan and brown the other way round).
int CursesColour(int programColour);

}  // namespace velmorant
