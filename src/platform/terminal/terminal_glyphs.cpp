#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/codeset.h"
#include "platform/cp850.h"
#include "platform/terminal/terminal_console.h"

// Locale and glyphs: which character set the terminal is written in, and how each byte of the
// screen is drawn in it.

namespace velmorant {

namespace {

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The environment's character type if it is UTF-8, else the first UTF-8 locale of a few that
// most systems have. Only the character type is changed: number formats stay those of "C".
bool ChooseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && CodesetIsUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && CodesetIsUtf8()) return true;
  }
  std::setlocale(LC_CTYPE, "");
  return false;
}

// ASCII stand-ins and VT100 line-drawing characters, 0-127 and 128-255 (a blank in the
// line-drawing strings: none).
constexpr char kAsciiLow[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kLineLow[] = "    `  ~        +,      -.+,  -.";
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAAEaAooouuyOUoLOxfaiounNao?R-24!<>###|+AAAc+|++cY+"
    "++++-+aA+++++=+*dDEEEiIII++#_|I-OsOOoOupPUUUyY-'-+_3PS/,o\".132# ";
constexpr char kLineHigh[] =
    "                            }                   aaaxu    uxkj  k"
    "mvwtqn  mlvwtqn          jl0                     g      f       ";
static_assert(sizeof kAsciiLow == 33 && sizeof kLineLow == 33);
static_assert(sizeof kAsciiHigh == 129 && sizeof kLineHigh == 129);

}  // namespace

AsciiGlyph AsciiStandIn(std::uint8_t byte) {
  if (byte < 32) {
    const char line = kLineLow[byte];
    return {kAsciiLow[byte], line == ' ' ? '\0' : line};
  }
  if (byte == 127) return {'^', '\0'};
  if (byte < 127) return {static_cast<char>(byte), '\0'};
  const char line = kLineHigh[byte - 128];
  return {kAsciiHigh[byte - 128], line == ' ' ? '\0' : line};
}
void TerminalConsole::ChooseCharacters(bool allowUtf8) {
  // The environment's locale with a codeset of its own (not UTF-8, not C or POSIX) is the
  // terminal's; otherwise a UTF-8 locale is taken as before.
  std::unique_ptr<Codeset> codeset;
  const std::string environment = EnvironmentCodeset();
  if (!environment.empty() && !IsUtf8Codeset(environment) &&
      std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = std::make_unique<Codeset>(nl_langinfo(CODESET));
    if (!codeset->Known()) codeset.reset();
  }
  if (codeset) {
    characters_ = allowUtf8 ? Characters::kCodeset : Characters::kAscii;
  } else {
    characters_ = ChooseUtf8Locale() && allowUtf8 ? Characters::kUtf8 : Characters::kAscii;
  }
  const char* name = nl_langinfo(CODESET);
  codesetName_ = name != nullptr ? name : "";

  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const AsciiGlyph standIn = AsciiStandIn(byte);
    Glyph& glyph = glyphs_[byte];
    glyph = Glyph{0, standIn.lineDrawing, standIn.ascii};
    frameBytes_[byte] = std::string(1, standIn.ascii);
    const char32_t character = Cp850Glyph(byte);
    if (characters_ == Characters::kUtf8) {
      glyph.wide = static_cast<wchar_t>(character);
      frameBytes_[byte] = Cp850ToUtf8(std::string(1, static_cast<char>(byte)));
    } else if (characters_ == Characters::kCodeset) {
      // Only a glyph that the codeset has and that takes one cell there is sent as itself.
      const std::optional<std::string> encoded = codeset->Encode(character);
      if (encoded && ::wcwidth(static_cast<wchar_t>(character)) == 1) {
        glyph.wide = static_cast<wchar_t>(character);
        frameBytes_[byte] = *encoded;
      }
    }
  }
  inputCodeset_ = std::move(codeset);
}
}  // namespace velmorant
