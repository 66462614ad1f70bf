#pragma once
// The console: presents the text-cell model, reads single keys and sounds the speaker.
// A key arrives the way a PC keyboard delivered it: a character (Enter 13, Escape 27,
// Backspace 8, Tab 9, code-page-850 bytes for letters) or an extended key with its scan code.

#include <cstdint>
#include <optional>
#include <stdexcept>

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
}  // namespace scan

struct Key {
  std::uint8_t ch = 0;    // the character; 0 for an extended key
  std::uint8_t scan = 0;  // the scan code of an extended key
  static Key Char(std::uint8_t c) { return Key{c, 0}; }
  static Key Extended(std::uint8_t code) { return Key{0, code}; }
  bool operator==(const Key&) const = default;
};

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
  // keys by name through the shell's ReadKey, which is KeyNameOf(NextKey()).
  virtual Key NextKey() = 0;
  // Presents, then waits at most the given milliseconds for a key.
  virtual std::optional<Key> WaitKey(int milliseconds) = 0;
  // A key that is already waiting, without waiting for one.
  virtual std::optional<Key> PollKey() = 0;
  // The platform's short beep.
  virtual void Beep() = 0;
  // A tone of the given frequency for the given number of 18.2 Hz clock ticks.
  virtual void Tone(int frequency, int ticks) = 0;

 protected:
  TextScreen screen_;
};

}  // namespace velmorant
