#pragma once
// Turns what a terminal delivers into PC keys. Input comes as the curses library reads it in
// keypad mode: Unicode characters and curses key codes for the keys the terminal description
// knows. What terminfo does not decode is decoded here: an Escape that arrives together with
// more input is Alt with a key, or an escape sequence of a key (cursor and function keys of
// xterm, VT220 and the Linux console); sequences of keys the program has no use for are
// swallowed whole, so they never show up as an Escape followed by text.
//
// Keys arrive as console.h describes them: Enter 13, Escape 27, Backspace 8 (whether the
// terminal sends 8, 127 or its backspace key code), Tab 9, characters as code-page-850 bytes,
// extended keys by PC scan code. Ctrl-C (3), NUL and characters without a code-page-850 form
// give no key.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console.h"

namespace velmorant {

struct TerminalInput {
  enum class Kind { kCharacter, kKeyCode };
  Kind kind = Kind::kCharacter;
  std::uint32_t value = 0;  // a Unicode character, or a curses key code
  static TerminalInput Character(char32_t c) { return {Kind::kCharacter, c}; }
  static TerminalInput KeyCode(int code) {
    return {Kind::kKeyCode, static_cast<std::uint32_t>(code)};
  }
};

class KeyDecoder {
 public:
  // Feeds one input; returns the key it completes, if any.
  std::optional<Key> Feed(TerminalInput input);
  // Whether an Escape or an escape sequence is under way. The caller then feeds input that is
  // already waiting, and calls Flush when there is none.
  bool Pending() const { return state_ != State::kGround; }
  // Ends what is under way because nothing follows it: a lone Escape is the Escape key.
  std::optional<Key> Flush();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3 };
  std::optional<Key> Ground(TerminalInput input);
  std::optional<Key> EndCsi(char final);
  State state_ = State::kGround;
  std::string sequence_;  // parameter and intermediate bytes of a CSI sequence
  bool bracket_ = false;  // "ESC [ [": the Linux console's F1 to F5
};

// The key of a curses key code, without any state (nullopt for a code of no use).
std::optional<Key> KeyOfKeyCode(int code);

}  // namespace velmorant
