#pragma once
// Key names: the text a key press yields, as ReadKey returns it and every dialog compares it.
// Enter, Escape, Up, Down, Page Up, Page Down, F1 to F10 and Alt+1 to Alt+9 ("ALT1" to "ALT9")
// have names of two or more letters;
// a key that yields one character is that character, case as typed; any other extended key is
// a NUL followed by the character of its scan code. So no name collides with a typed key, and
// a name that none of a caller's tests matches causes no action.

#include <string>
#include <string_view>

#include "platform/console.h"

namespace velmorant {

using KeyName = std::string;

namespace keyname {
inline constexpr std::string_view kReturn = "RET";
inline constexpr std::string_view kEscape = "ESC";
inline constexpr std::string_view kUp = "UP";
inline constexpr std::string_view kDown = "DN";
inline constexpr std::string_view kPageUp = "PGUP";
inline constexpr std::string_view kPageDown = "PGDN";
inline constexpr std::string_view kF1 = "F1";
inline constexpr std::string_view kF2 = "F2";
inline constexpr std::string_view kF3 = "F3";
inline constexpr std::string_view kF4 = "F4";
inline constexpr std::string_view kF5 = "F5";
inline constexpr std::string_view kF6 = "F6";
inline constexpr std::string_view kF7 = "F7";
inline constexpr std::string_view kF8 = "F8";
inline constexpr std::string_view kF9 = "F9";
inline constexpr std::string_view kF10 = "F10";
}  // namespace keyname

// The name of a key.
KeyName KeyNameOf(const Key& key);
// The digit of Alt+1 to Alt+9, or 0 for every other name.
int AltDigit(std::string_view name);
// Whether the name is that of one of the keys F1 to F10.
bool IsFunctionKey(std::string_view name);
// Whether the name is the one character `c`, case as typed ("m" is not "M").
bool IsCharacter(std::string_view name, char c);
// Whether the name is the letter typed in either case: IsLetter(name, 'U') for "U" and "u".
bool IsLetter(std::string_view name, char letter);

}  // namespace velmorant
