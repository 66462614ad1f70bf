#include "platform/terminal/key_codes.h"

#include <curses.h>

#include "platform/cp850.h"

namespace velmorant {

namespace keycode {

// Scan codes of the keys the PC keyboard reports with Shift, Ctrl and Alt.
constexpr std::uint8_t kShiftF1 = 84;
constexpr std::uint8_t kCtrlF1 = 94;
constexpr std::uint8_t kAltF1 = 104;
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kShiftF11 = 135;
constexpr std::uint8_t kCtrlF11 = 137;
constexpr std::uint8_t kAltF11 = 139;

std::optional<Key> Extended(int code) {
  return Key::Extended(static_cast<std::uint8_t>(code));
}

// Function key n (1 to 12) with a modifier (1 for none).
std::optional<Key> FunctionKey(int n, int modifier) {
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
  static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != '\0'; ++i) {
      if (static_cast<char32_t>(kRows[r][i]) == c) return Extended(kFirst[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return Extended(scan::kAlt1 + static_cast<int>(c - '1'));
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
  if (c < 32) return Key::Char(static_cast<std::uint8_t>(c));
  const int b = Cp850FromUnicode(c);
  if (b < 0) return std::nullopt;
  return Key::Char(static_cast<std::uint8_t>(b));
}

// A character that the terminal reports with its modifiers (xterm's modifyOtherKeys, the
// "CSI character ; modifier u" form): with Alt the PC's Alt key, with Ctrl a control character
// as it is, else the character itself. Caps Lock and Num Lock change nothing; Super, Hyper and
// Meta give no key; Shift is already in the character.
std::optional<Key> ModifiedCharacter(char32_t c, int modifier) {
  constexpr int kAltBit = 2, kCtrlBit = 4, kOtherBits = 8 | 16 | 32;
  constexpr int kLockBits = 64 | 128;
  const int bits = (modifier - 1) & ~kLockBits;
  if (modifier < 1 || (bits & kOtherBits) != 0 || c > 0x10FFFF) return std::nullopt;
  if ((bits & kAltBit) != 0) return AltKey(c);
  if ((bits & kCtrlBit) != 0) {
    if (c >= 'a' && c <= 'z') return CharacterKey(c - 'a' + 1);
    if (c >= '@' && c <= '_') return CharacterKey(c - '@');
    if (c < 32 || c == 127) return CharacterKey(c);
    return std::nullopt;
  }
  return CharacterKey(c);
}

// The keys that CSI and SS3 sequences both end with the same letter: the cursor keys, Home,
// End, the keypad centre and F1 to F4.
std::optional<Key> KeyOfFinalLetter(char32_t final, int modifier) {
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

}  // namespace keycode

using namespace keycode;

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
    static constexpr int kModifiers[] = {1, kModShift, kModCtrl, 0, kModAlt};
    const int modifier = kModifiers[(n - 1) / 12];
    if (modifier != 0) return FunctionKey((n - 1) % 12 + 1, modifier);
  }
  return std::nullopt;
}

}  // namespace velmorant
