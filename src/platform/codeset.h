#pragma once
// Code-page-850 text and the character set of the system around the program. Inside the
// program every name and text is code-page-850 bytes; the terminal and the file names of Linux
// use the codeset of the user's locale (UTF-8 nearly always, ISO-8859-1 and others on older
// setups). The conversion goes through iconv, by way of the Unicode character each byte
// stands for.
//
// In text, a byte below 128 stands for the ASCII character of the same number, controls
// included (a name holding byte 1 holds the character 1; only the screen shows it as ☺), and
// bytes 128-255 for the letters and signs of the code page (cp850.h).

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

// The codeset of the locale that the environment chooses for character types (LC_ALL,
// LC_CTYPE, LANG), as the C library names it ("UTF-8", "ISO-8859-1", ...), found without
// changing the program's own locale. Empty when that locale is C or POSIX, or cannot be
// loaded: such a locale was not chosen for the terminal or the file names and says nothing
// about them.
std::string EnvironmentCodeset();
bool IsUtf8Codeset(std::string_view codeset);

// The Unicode character a code-page-850 byte stands for in text (see above).
char32_t Cp850TextCharacter(std::uint8_t byte);
// The code-page-850 byte of a character in text, or -1 when it has none.
int Cp850FromTextCharacter(char32_t character);

// Converts between code-page-850 bytes and one codeset. Without a codeset (an empty name, or
// one that iconv does not know) bytes pass through unchanged both ways.
class Codeset {
 public:
  explicit Codeset(const std::string& name);
  ~Codeset();
  Codeset(const Codeset&) = delete;
  Codeset& operator=(const Codeset&) = delete;

  // Whether iconv converts to and from the codeset (false: bytes pass through).
  bool Known() const { return known_; }
  const std::string& Name() const { return name_; }

  // The text in the codeset; nullopt when one of its characters has no form there.
  std::optional<std::string> FromCp850(std::string_view cp850);
  // Text in the codeset as code-page-850 bytes. A character without a code-page-850 form,
  // and each byte that is not part of a character of the codeset, becomes `standIn`;
  // `exact`, when given, tells whether none did.
  std::string ToCp850(std::string_view text, char standIn = '?', bool* exact = nullptr);
  // The bytes of one Unicode character in the codeset; nullopt when it has no form there.
  std::optional<std::string> Encode(char32_t character);
  // Reads text of the codeset a byte at a time, as a keyboard sends it: the Unicode character
  // that the byte completes; nullopt while a character of several bytes is under way, and for
  // bytes that make no character of the codeset (they are dropped). Without a codeset every
  // byte is the character of its number.
  std::optional<char32_t> ReadByte(std::uint8_t byte);

 private:
  // Runs the descriptor over `in`; false at the first character it cannot convert, with
  // `consumed` the bytes of `in` converted before it.
  bool Convert(iconv_t descriptor, std::string_view in, std::string& out, std::size_t& consumed);
  int lastError_ = 0;    // the errno of the last conversion that stopped
  std::string pending_;  // bytes of a character under way (ReadByte)

  std::string name_;
  bool known_ = false;
  // Whether ASCII text is the same bytes in the codeset (then such names need no iconv).
  bool asciiSame_ = false;
  iconv_t toCodeset_ = kNone;    // from UTF-32LE
  iconv_t fromCodeset_ = kNone;  // to UTF-32LE
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
};

}  // namespace velmorant
