/*
 * Turns a key into its name and answers questions about names. KeyNameOf looks at the character
 * first and at the scan code only when there is none; the other functions accept any text and
 * answer false, or 0, when it does not fit.
 */
#include "shell/key_name.h"

#include <array>

namespace velmorant {

namespace {

constexpr std::array<std::string_view, 10> kFunctionKeys = {
    keyname::kF1, keyname::kF2, keyname::kF3, keyname::kF4, keyname::kF5,
    keyname::kF6, keyname::kF7, keyname::kF8, keyname::kF9, keyname::kF10};
// KeyNameOf indexes the table by the distance from scan::kF1, so the codes must span exactly ten
// values.
static_assert(scan::kF10 - scan::kF1 + 1 == kFunctionKeys.size());

constexpr std::string_view kAltPrefix = "ALT";

}  // namespace

KeyName KeyNameOf(const Key& key) {
  // Enter and Escape come before the general case, which would give them one-character names.
  if (key.ch == 13) return KeyName(keyname::kReturn);
  if (key.ch == 27) return KeyName(keyname::kEscape);
  if (key.ch != 0) return KeyName(1, static_cast<char>(key.ch));
  switch (key.scan) {
    case scan::kUp:
      return KeyName(keyname::kUp);
    case scan::kDown:
      return KeyName(keyname::kDown);
    case scan::kPageUp:
      return KeyName(keyname::kPageUp);
    case scan::kPageDown:
      return KeyName(keyname::kPageDown);
    default:
      break;
  }
  // The codes are taken as consecutive: scan::kAlt1 + 2 gives '1' + 2, hence "ALT3".
  if (key.scan >= scan::kAlt1 && key.scan <= scan::kAlt9)
    return KeyName(kAltPrefix) + static_cast<char>('1' + (key.scan - scan::kAlt1));
  if (key.scan >= scan::kF1 && key.scan <= scan::kF10)
    return KeyName(kFunctionKeys[static_cast<std::size_t>(key.scan - scan::kF1)]);
  // Built by count, because a literal holding only a NUL would convert to an empty string.
  return KeyName(1, '\0') + static_cast<char>(key.scan);
}

int AltDigit(std::string_view name) {
  // The exact length refuses "ALT12"; "ALT0" passes here and fails the digit test.
  if (name.size() != kAltPrefix.size() + 1 || !name.starts_with(kAltPrefix)) return 0;
  const char digit = name.back();
  return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

bool IsFunctionKey(std::string_view name) {
  for (std::string_view f : kFunctionKeys)
    if (name == f) return true;
  return false;
}

bool IsCharacter(std::string_view name, char c) {
  return name.size() == 1 && name[0] == c;
}

bool IsLetter(std::string_view name, char letter) {
  // ASCII only: a byte of code page 850 has no case here, whatever the locale says.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return name.size() == 1 && upper(name[0]) == upper(letter);
}

}  // namespace velmorant
