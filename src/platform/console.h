#pragma once
// The console: presents the text-cell model, reads single keys and sounds the speaker.
// A key arrives the way a PC keyboard delivered it: a character (Enter 13, Escape 27,
// Backspace 8, Tab 9, code-page-850 bytes for letters) or an extended key with its scan code.
// Text pasted into the terminal arrives as one paste key carrying the text; only a field that
// types text asks for it (NextKeyOrPaste), every other read passes a paste by whole.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/text_screen.h"

namespace velmorant {

namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt+1 to Alt+9 are 120 to 128
inline constexpr std::uint8_t kAlt9 = 128;
}  // namespace scan

struct Key {
  std::uint8_t ch = 0;    // the character; 0 for an extended key and a paste
  std::uint8_t scan = 0;  // the scan code of an extended key
  bool paste = false;     // pasted text: `text` holds its printable characters
  std::string text;       // code-page-850 bytes 32-126 and 128-255
  static Key Char(std::uint8_t c) { return Key{c, 0, false, {}}; }
  static Key Extended(std::uint8_t code) { return Key{0, code, false, {}}; }
  static Key Paste(std::string pasted) { return Key{0, 0, true, std::move(pasted)}; }
  bool operator==(const Key&) const = default;
};

// How a cell is shown on a terminal without colours (or where colours are not wanted).
struct CellStyle {
  bool reverse = false;
  bool bold = false;
  bool underline = false;
  bool operator==(const CellStyle&) const = default;
};
// The style of a colour pair (foreground, background) without colours.
using MonochromeStyle = CellStyle (*)(int fg, int bg);

// Thrown by a console whose input has ended for good (the virtual console when its script
// runs out). It is not a failure of the program: the run ends cleanly.
struct InputEnded : std::runtime_error {
  InputEnded() : std::runtime_error("input ended") {}
};

class Console {
 public:
  virtual ~Console() = default;

  TextScreen& Screen() { return screen_; }
  const TextScreen& Screen() const { return screen_; }

  // Sends what changed in the model since the last frame to the terminal.
  virtual void Present() = 0;
  // Presents, then waits for the next key. The dialogs do not call this themselves: they read
  // keys by name through the shell's ReadKey, which is KeyNameOf(NextKey()). A paste that
  // arrives meanwhile is dropped whole.
  virtual Key NextKey() = 0;
  // As NextKey, but a paste is returned as a paste key. A console that never sees pastes
  // reads a key.
  virtual Key NextKeyOrPaste() { return NextKey(); }
  // Presents, then waits at most the given milliseconds for a key (a paste does not end the
  // wait).
  virtual std::optional<Key> WaitKey(int milliseconds) = 0;
  // A key that is already waiting, without waiting for one (a paste is dropped).
  virtual std::optional<Key> PollKey() = 0;
  // The platform's short beep.
  virtual void Beep() = 0;
  // A tone of the given frequency for the given number of 18.2 Hz clock ticks.
  virtual void Tone(int frequency, int ticks) = 0;

 protected:
  TextScreen screen_;
};

}  // namespace velmorant
