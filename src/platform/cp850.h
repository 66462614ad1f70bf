#pragma once
// Code page 850, the program's character set. Every byte 0-255 has a glyph: bytes 0-31 and 127
// are drawn as the classic PC text-mode glyphs (☺ ☻ ♥ ♦ ... ⌂), so no byte of a name can act as
// a control character on a terminal or a printer.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorant {

// The Unicode character drawn for a byte.
char32_t Cp850Glyph(std::uint8_t byte);
// Each byte as its glyph, in UTF-8.
std::string Cp850ToUtf8(std::string_view bytes);
// The code-page-850 byte of a typed character (128-255 for letters such as ä, é, ß and § as
// 245; 32-126 as themselves), or -1 when the character has no code-page-850 form.
int Cp850FromUnicode(char32_t character);

}  // namespace velmorant
