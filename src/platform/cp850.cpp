#include "platform/cp850.h"

namespace velmorant {

// TODO(terminal): the glyph table.
char32_t Cp850Glyph(std::uint8_t byte) { return byte; }
std::string Cp850ToUtf8(std::string_view bytes) { return std::string(bytes); }
int Cp850FromUnicode(char32_t character) { return character < 127 ? static_cast<int>(character) : -1; }

}  // namespace velmorant
