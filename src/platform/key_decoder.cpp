/*
 * Decodes terminal input with a small state machine whose state lives between calls in state_,
 * sequence_ and bracket_. Feed takes one input at a time: in the ground state it is translated at
 * once, while an Escape moves on to states that gather a longer sequence. Finished sequences go
 * through the stateless helpers above the class's methods, which turn letters, numbers and
 * modifiers into keys. An empty result means either that more input is needed or that the input
 * gives no key; Pending tells the two apart. When no more input is waiting, the caller must call
 * Flush, or a lone Escape would never be delivered.
 */
#include "platform/key_decoder.h"

#include <curses.h>

#include "platform/cp850.h"

namespace velmorant {

namespace {

// Scan codes of the keys the PC keyboard reports with Shift, Ctrl and Alt.
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kKeypadCentre = 76;
// This and the next two are bases of ten consecutive codes, F1 to F10; Shift-F3 is 84 + 2 = 86.
constexpr std::uint8_t kShiftF1 = 84;
constexpr std::uint8_t kCtrlF1 = 94;
constexpr std::uint8_t kAltF1 = 104;
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kShiftF11 = 135;
constexpr std::uint8_t kCtrlF11 = 137;
constexpr std::uint8_t kAltF11 = 139;

// Modifier numbers of xterm's "CSI 1 ; m" forms.
constexpr int kModShift = 2;
constexpr int kModAlt = 3;
constexpr int kModCtrl = 5;

// The cast keeps only the low byte, so codes must stay below 256; the highest function key code,
// Alt-F12, is 139 + 1 = 140.
std::optional<Key> Extended(int code) {
  return Key::Extended(static_cast<std::uint8_t>(code));
}

// Function key n (1 to 12) with a modifier (1 for none).
std::optional<Key> FunctionKey(int n, int modifier) {
  // F11 and F12 need bases of their own: counting on from kShiftF1 would give Shift-F11 the code
  // 84 + 10 = 94, which is Ctrl-F1.
  if (n >= 1 && n <= 10) {
    switch (modifier) {
      case 1:
        return Extended(scan::kF1 + n - 1);
      case kModShift:
        return Extended(kShiftF1 + n - 1);
      case kModCtrl:
        return Extended(kCtrlF1 + n - 1);
      case kModAlt:
        return Extended(kAltF1 + n - 1);
      // Combined modifiers, such as 6 for Shift with Ctrl, have no code here and give no key.
      default:
        return std::nullopt;
    }
  }
  if (n == 11 || n == 12) {
    switch (modifier) {
      case 1:
        return Extended(kF11 + n - 11);
      case kModShift:
        return Extended(kShiftF11 + n - 11);
      case kModCtrl:
        return Extended(kCtrlF11 + n - 11);
      case kModAlt:
        return Extended(kAltF11 + n - 11);
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Alt with a character: the PC scan code of that key.
std::optional<Key> AltKey(char32_t c) {
  // Letters along a keyboard row have consecutive scan codes, so a row's first code plus the
  // position gives the key: 's' is at position 1 of the second row, 30 + 1 = 31. The entries of
  // kFirst must stay in step with kRows.
  static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kFirst[] = {16, 30, 44};
  // Alt with a capital letter gives the same key as with the small one, as a scan code names the
  // key and not the character.
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != '\0'; ++i) {
      if (static_cast<char32_t>(kRows[r][i]) == c) return Extended(kFirst[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return Extended(120 + static_cast<int>(c - '1'));
  if (c == '0') return Extended(129);
  if (c == '-') return Extended(130);
  if (c == '=') return Extended(131);
  return std::nullopt;
}

// A character as the program's keyboard delivers it.
std::optional<Key> CharacterKey(char32_t c) {
  switch (c) {
    case 13:
    case 10:
      return Key::Char(13);
    case 8:
    case 127:
      return Key::Char(8);
    case 0:
    case 3:  // Ctrl-C does nothing in the program
      return std::nullopt;
    default:
      break;
  }
  // The remaining control characters, Tab among them, pass with their own value. Escape does not
  // get this far, because Ground takes it first.
  if (c < 32) return Key::Char(static_cast<std::uint8_t>(c));
  const int b = Cp850FromUnicode(c);
  if (b < 0) return std::nullopt;
  return Key::Char(static_cast<std::uint8_t>(b));
}

// The keys that CSI and SS3 sequences both end with the same letter: the cursor keys, Home,
// End, the keypad centre and F1 to F4.
std::optional<Key> KeyOfFinalLetter(char32_t final, int modifier) {
  // The modifier counts for F1 to F4 only; a cursor key, Home or End gives its plain code whatever
  // was held with it.
  switch (final) {
    case 'A':
      return Extended(scan::kUp);
    case 'B':
      return Extended(scan::kDown);
    case 'C':
      return Extended(scan::kRight);
    case 'D':
      return Extended(scan::kLeft);
    case 'H':
      return Extended(scan::kHome);
    case 'F':
      return Extended(scan::kEnd);
    case 'E':
      return Extended(kKeypadCentre);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(static_cast<int>(final - 'P') + 1, modifier);
    default:
      return std::nullopt;
  }
}

}  // namespace

// Shifted cursor and editing keys fold into the plain ones, KEY_SR and KEY_SF being the shifted Up
// and Down. Of the keypad, the corner keys count as Home, End, Page Up and Page Down.
std::optional<Key> KeyOfKeyCode(int code) {
  switch (code) {
    case KEY_UP:
    case KEY_SR:
      return Extended(scan::kUp);
    case KEY_DOWN:
    case KEY_SF:
      return Extended(scan::kDown);
    case KEY_LEFT:
    case KEY_SLEFT:
      return Extended(scan::kLeft);
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return Extended(scan::kRight);
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:
    case KEY_FIND:
      return Extended(scan::kHome);
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
    case KEY_SELECT:
      return Extended(scan::kEnd);
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
      return Extended(scan::kPageUp);
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
      return Extended(scan::kPageDown);
    case KEY_IC:
    case KEY_SIC:
      return Extended(scan::kInsert);
    case KEY_DC:
    case KEY_SDC:
      return Extended(scan::kDelete);
    case KEY_B2:
      return Extended(kKeypadCentre);
    case KEY_BTAB:
      return Extended(kShiftTab);
    case KEY_BACKSPACE:
      return Key::Char(8);
    case KEY_ENTER:
      return Key::Char(13);
    default:
      break;
  }
  // Terminal descriptions number Shift, Ctrl and Alt with the function keys as F13 to F60,
  // twelve to a modifier.
  const int n = code - KEY_F0;
  if (n >= 1 && n <= 60) {
    // Indexed by the group of twelve: code F27 gives 26 / 12 = 2, Ctrl, and 26 % 12 + 1 = 3, so
    // Ctrl-F3. The 0 marks F37 to F48, which give no key.
    static constexpr int kModifiers[] = {1, kModShift, kModCtrl, 0, kModAlt};
    const int modifier = kModifiers[(n - 1) / 12];
    if (modifier != 0) return FunctionKey((n - 1) % 12 + 1, modifier);
  }
  return std::nullopt;
}

// Also called by Feed for an input that breaks a sequence off, so that this input can itself begin
// a new one.
std::optional<Key> KeyDecoder::Ground(TerminalInput input) {
  if (input.kind == TerminalInput::Kind::kKeyCode) {
    return KeyOfKeyCode(static_cast<int>(input.value));
  }
  if (input.value == 27) {
    state_ = State::kEscape;
    return std::nullopt;
  }
  return CharacterKey(input.value);
}

// Reads sequence_ as "number;modifier", both optional, and lets the final byte choose the key.
// "15;2" with '~' is F5 with Shift, 84 + 4 = 88; "1;5" with 'P' is Ctrl-F1, 94.
std::optional<Key> KeyDecoder::EndCsi(char final) {
  int number = 0;
  int modifier = 0;
  bool haveNumber = false;
  int* field = &number;
  for (char c : sequence_) {
    if (c >= '0' && c <= '9') {
      // Digits are ignored once the field has reached 1000, so it never exceeds 9999 and cannot
      // overflow.
      if (*field < 1000) *field = *field * 10 + (c - '0');
      if (field == &number) haveNumber = true;
    } else if (c == ';' && field == &number) {
      field = &modifier;
    } else {
      return std::nullopt;  // private or intermediate bytes: not a key of ours
    }
  }
  // A modifier left out or given as 0 means none, which FunctionKey expects as 1.
  if (modifier == 0) modifier = 1;
  if (final == 'Z') return Extended(kShiftTab);
  if (final != '~') return KeyOfFinalLetter(static_cast<unsigned char>(final), modifier);
  if (!haveNumber) return std::nullopt;
  switch (number) {
    case 1:
    case 7:
      return Extended(scan::kHome);
    case 2:
      return Extended(scan::kInsert);
    case 3:
      return Extended(scan::kDelete);
    case 4:
    case 8:
      return Extended(scan::kEnd);
    case 5:
      return Extended(scan::kPageUp);
    case 6:
      return Extended(scan::kPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      // The numbering skips 16 and 22, hence the three offsets: 15 is F5, 17 is F6, 21 is F10 and
      // 23 is F11.
      return FunctionKey(number - 10, modifier);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(number - 11, modifier);
    case 23:
    case 24:
      return FunctionKey(number - 12, modifier);
    default:
      return std::nullopt;
  }
}

std::optional<Key> KeyDecoder::Feed(TerminalInput input) {
  const bool isCharacter = input.kind == TerminalInput::Kind::kCharacter;
  const char32_t c = input.value;
  switch (state_) {
    case State::kGround:
      return Ground(input);

    case State::kEscape:
      if (!isCharacter) {  // Alt with a cursor or function key: the key itself
        state_ = State::kGround;
        return KeyOfKeyCode(static_cast<int>(c));
      }
      // The state stays kEscape, so the second Escape can still begin a sequence or be given out
      // by Flush.
      if (c == 27) return Key::Char(27);  // the first of two Escapes; the second waits
      if (c == '[') {
        state_ = State::kCsi;
        // Cleared on entry because neither EndCsi nor Flush empties it; old parameters would
        // otherwise mix with the new ones.
        sequence_.clear();
        bracket_ = false;
        return std::nullopt;
      }
      if (c == 'O') {
        state_ = State::kSs3;
        return std::nullopt;
      }
      state_ = State::kGround;
      return AltKey(c);

    case State::kCsi:
      // Only a '[' directly after "ESC [" selects the console form; the one character after it
      // then ends the sequence, 'A' giving F1 and 'E' F5.
      if (isCharacter && c == '[' && sequence_.empty() && !bracket_) {
        bracket_ = true;
        return std::nullopt;
      }
      if (isCharacter && bracket_) {
        state_ = State::kGround;
        if (c >= 'A' && c <= 'E') return FunctionKey(static_cast<int>(c - 'A') + 1, 1);
        return std::nullopt;
      }
      if (isCharacter && c >= 0x20 && c <= 0x3F) {
        // Parameters and intermediates; an overlong sequence is still swallowed to its end.
        if (sequence_.size() < 16) sequence_.push_back(static_cast<char>(c));
        return std::nullopt;
      }
      // Must come before the call of Ground below, which may set kEscape when the input breaking
      // in is an Escape.
      state_ = State::kGround;
      if (isCharacter && c >= 0x40 && c <= 0x7E) return EndCsi(static_cast<char>(c));
      // Anything else breaks the sequence off and counts by itself.
      return Ground(input);

    case State::kSs3: {
      state_ = State::kGround;
      if (!isCharacter) return Ground(input);
      // These sequences are read without parameters, so the modifier is fixed at 1 and 'P' gives
      // plain F1.
      if (auto key = KeyOfFinalLetter(c, 1)) return key;
      switch (c) {
        case 'M':
          return Key::Char(13);  // keypad Enter
        case 'j':
          return Key::Char('*');
        case 'k':
          return Key::Char('+');
        case 'm':
          return Key::Char('-');
        case 'n':
          return Key::Char('.');
        case 'o':
          return Key::Char('/');
        case 'X':
          return Key::Char('=');
        default:
          break;
      }
      // The keypad digits in order: 't' is four after 'p' and gives '4'.
      if (c >= 'p' && c <= 'y') return Key::Char(static_cast<std::uint8_t>('0' + (c - 'p')));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Key> KeyDecoder::Flush() {
  // The state is reset first, so Pending is false after a Flush whatever it returns.
  const State was = state_;
  state_ = State::kGround;
  switch (was) {
    case State::kEscape:
      return Key::Char(27);
    case State::kCsi:
      if (sequence_.empty() && !bracket_) return AltKey('[');
      return std::nullopt;
    case State::kSs3:
      // "ESC O" with nothing after it was Alt with the letter and not the start of a sequence: 16
      // + 8 = 24.
      return AltKey('o');
    case State::kGround:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmorant
