#pragma once
// Turns what a terminal delivers into PC keys. Input comes as the curses library reads it in
// keypad mode: single bytes, and curses key codes for the keys the terminal description knows.
// What terminfo does not decode is decoded here, in two steps:
//
// - Bytes become characters as UTF-8. The decoder never waits for the rest of a broken
//   sequence: a byte that can neither start nor continue a character, and every byte of a
//   sequence that something else broke off, is taken as its Latin-1 character (0xE4 is ä,
//   0xA7 is §), so a Latin-1 keyboard types its letters and the next key arrives as usual.
// - An Escape that arrives together with more input is Alt with a key, or an escape sequence
//   of a key (cursor and function keys of xterm, VT220, rxvt and the Linux console, with or
//   without a modifier, and characters that xterm's modifyOtherKeys or the CSI u form report
//   with their modifiers, such as Alt+1 as ESC [ 2 7 ; 3 ; 4 9 ~ or ESC [ 4 9 ; 3 u);
//   sequences of keys the program has no use for are swallowed whole, so they never show up as
//   an Escape followed by text. A bracketed paste (ESC [ 2 0 0 ~ ... ESC [ 2 0 1 ~) becomes one
//   paste key that carries the pasted text.
//
// Keys arrive as console.h describes them: Enter 13, Escape 27, Backspace 8 (whether the
// terminal sends 8, 127 or its backspace key code), Tab 9, characters as code-page-850 bytes,
// extended keys by PC scan code. Ctrl-C (3), NUL and characters without a code-page-850 form
// give no key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace velmorant {

struct TerminalInput {
  enum class Kind { kByte, kCharacter, kKeyCode };
  Kind kind = Kind::kByte;
  std::uint32_t value = 0;  // a byte, a Unicode character, or a curses key code
  static TerminalInput Byte(std::uint8_t b) { return {Kind::kByte, b}; }
  static TerminalInput Character(char32_t c) { return {Kind::kCharacter, c}; }
  static TerminalInput KeyCode(int code) {
    return {Kind::kKeyCode, static_cast<std::uint32_t>(code)};
  }
};

class KeyDecoder {
 public:
  // The most characters a paste takes: at that many it ends, and what follows counts as keys.
  static constexpr std::size_t kPasteLimit = 65536;

  // Feeds one input; returns the keys it completes (none, one, or several when it breaks off a
  // sequence whose bytes then count by themselves).
  std::vector<Key> Feed(TerminalInput input);

  // What is under way, innermost first: the rest of a UTF-8 character, whatever follows an
  // Escape, the rest of an escape sequence, or the rest of a paste. The caller then feeds input
  // that comes within the time it allows for that, and calls Flush when none comes.
  enum class Waiting { kNothing, kCharacter, kEscape, kSequence, kPaste };
  Waiting WaitingFor() const;
  bool Pending() const { return WaitingFor() != Waiting::kNothing; }
  // Whether a paste is under way (whatever else is).
  bool Pasting() const { return pasting_; }
  // Ends the innermost thing under way because nothing follows it: the bytes of a partial
  // character count by themselves, a lone Escape is the Escape key, a paste ends with the text
  // it has. Called while Pending() holds, it always makes progress.
  std::vector<Key> Flush();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3 };
  // The character step: a Unicode character or a key code through the escape parser.
  void Step(TerminalInput input);
  void Ground(TerminalInput input);
  void EndCsi(char final);
  // Ends the paste under way with the text it has.
  void EndPaste();
  // A completed key: into the paste while one is under way, else out.
  void Emit(std::optional<Key> key);
  // The bytes of a partial UTF-8 character, each as its Latin-1 character.
  void BreakCharacter();

  std::vector<Key> out_;
  State state_ = State::kGround;
  std::string sequence_;  // parameter and intermediate bytes of a CSI sequence
  bool bracket_ = false;  // "ESC [ [": the Linux console's F1 to F5
  std::uint8_t utf8_[4] = {};
  int utf8Length_ = 0;   // bytes of a character under way
  int utf8Needed_ = 0;   // bytes the whole character has
  int ss3Modifier_ = 0;  // the modifier digit of an SS3 sequence under way, or 0
  bool pasting_ = false;
  std::string paste_;
  std::size_t pasteLength_ = 0;  // characters of the paste so far, kept or dropped
};

// The key of a curses key code, without any state (nullopt for a code of no use).
std::optional<Key> KeyOfKeyCode(int code);

}  // namespace velmorant
