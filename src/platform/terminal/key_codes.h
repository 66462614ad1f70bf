#pragma once
// The PC keys that a terminal's characters and codes stand for: function keys with their
// modifiers, Alt with a character, characters as the program's keyboard delivers them, the
// final letters that CSI and SS3 sequences share. No state: the key decoder puts them together.

#include <cstdint>
#include <optional>

#include "platform/console.h"

namespace velmorant::keycode {

// Scan codes of Shift+Tab and the keypad's centre key.
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kKeypadCentre = 76;

// Modifier numbers of xterm's "CSI 1 ; m" forms (1 + Shift 1, Alt 2, Ctrl 4).
inline constexpr int kModShift = 2;
inline constexpr int kModAlt = 3;
inline constexpr int kModCtrl = 5;
inline constexpr int kModCtrlShift = 6;

// The extended key of a scan code.
std::optional<Key> Extended(int code);
// Function key n (1 to 12) with a modifier (1 for none); nullopt for a modifier the PC has no
// key for.
std::optional<Key> FunctionKey(int n, int modifier);
// Alt with a character: the PC scan code of that key.
std::optional<Key> AltKey(char32_t c);
// A character as the program's keyboard delivers it.
std::optional<Key> CharacterKey(char32_t c);
// A character that the terminal reports with its modifiers (xterm's modifyOtherKeys, the
// "CSI character ; modifier u" form).
std::optional<Key> ModifiedCharacter(char32_t c, int modifier);
// The keys that CSI and SS3 sequences both end with the same letter.
std::optional<Key> KeyOfFinalLetter(char32_t final, int modifier);

}  // namespace velmorant::keycode
