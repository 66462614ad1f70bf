/*
 * Converts between code page 850 bytes and Unicode through one table of 256 glyphs, indexed by
 * byte. Output takes the direct way: a byte picks its glyph, which is then encoded as UTF-8. Input
 * goes the other way and searches the table for a typed character, but only its upper half, since
 * ASCII maps to itself and the glyphs of control bytes must not be typed. The two directions are
 * therefore not exact inverses: byte 20 is drawn as ¶, yet a typed ¶ gives 244.
 */
#include "platform/cp850.h"

#include <array>

namespace velmorant {

namespace {

// The glyph of every byte. 0-31 and 127 are the PC text-mode glyphs (byte 0 shows as a blank,
// as it did on the PC); 32-126 are ASCII; 128-255 are the characters of code page 850.
// Byte 240 is the soft hyphen and 255 the no-break space, as in the code page.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0-15
    U' ',
    U'\u263A',
    U'\u263B',
    U'\u2665',
    U'\u2666',
    U'\u2663',
    U'\u2660',
    U'\u2022',
    U'\u25D8',
    U'\u25CB',
    U'\u25D9',
    U'\u2642',
    U'\u2640',
    U'\u266A',
    U'\u266B',
    U'\u263C',
    // 16-31
    U'\u25BA',
    U'\u25C4',
    U'\u2195',
    U'\u203C',
    U'\u00B6',
    U'\u00A7',
    U'\u25AC',
    U'\u21A8',
    U'\u2191',
    U'\u2193',
    U'\u2192',
    U'\u2190',
    U'\u221F',
    U'\u2194',
    U'\u25B2',
    U'\u25BC',
    // 32-127
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'\u2302',
    // 128-143
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 144-159
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00F8',
    U'\u00A3',
    U'\u00D8',
    U'\u00D7',
    U'\u0192',
    // 160-175
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u00AE',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 176-191
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u00C1',
    U'\u00C2',
    U'\u00C0',
    U'\u00A9',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u00A2',
    U'\u00A5',
    U'\u2510',
    // 192-207
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u00E3',
    U'\u00C3',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u00A4',
    // 208-223
    U'\u00F0',
    U'\u00D0',
    U'\u00CA',
    U'\u00CB',
    U'\u00C8',
    U'\u0131',
    U'\u00CD',
    U'\u00CE',
    U'\u00CF',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u00A6',
    U'\u00CC',
    U'\u2580',
    // 224-239
    U'\u00D3',
    U'\u00DF',
    U'\u00D4',
    U'\u00D2',
    U'\u00F5',
    U'\u00D5',
    U'\u00B5',
    U'\u00FE',
    U'\u00DE',
    U'\u00DA',
    U'\u00DB',
    U'\u00D9',
    U'\u00FD',
    U'\u00DD',
    U'\u00AF',
    U'\u00B4',
    // 240-255
    U'\u00AD',
    U'\u00B1',
    U'\u2017',
    U'\u00BE',
    U'\u00B6',
    U'\u00A7',
    U'\u00F7',
    U'\u00B8',
    U'\u00B0',
    U'\u00A8',
    U'\u00B7',
    U'\u00B9',
    U'\u00B3',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// Appends one code point as one to four UTF-8 bytes. The lead byte carries the length mark and the
// highest bits; every following byte is 0x80 plus six more bits, highest first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Two bytes hold 11 bits. For ä, U+00E4, the upper part is 3 and the lower six bits are 0x24,
    // which gives C3 A4.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes hold 16 bits, enough for the box and block glyphs: █, U+2588, splits into 2,
    // 0x16 and 0x08 and becomes E2 96 88.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// The table has an entry for each value the parameter type can hold, so the index needs no range
// check.
char32_t Cp850Glyph(std::uint8_t byte) {
  return kGlyphs[byte];
}

std::string Cp850ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a first estimate: ASCII takes one byte and accented letters two, but box-drawing glyphs
  // take three, so a text full of them still makes the string grow.
  out.reserve(bytes.size() * 2);
  // The cast must come before the indexing: where char is signed, byte 0x84 would be -124 and turn
  // into a huge index instead of 132, the entry for ä.
  for (char b : bytes) AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(b)]);
  return out;
}

// The result is an int so that -1 stays distinct from all byte values; callers must test for it
// before narrowing to a byte.
int Cp850FromUnicode(char32_t character) {
  // 127 is left out because its table entry is ⌂, not an ASCII character; a typed DEL falls
  // through to the next test and is refused.
  if (character >= 32 && character < 127) return static_cast<int>(character);
  if (character < 0xA0) return -1;  // controls, DEL and the C1 range have no typed form
  // Only the upper half is searched: the glyphs of 0-31 and 127 stand for control bytes and
  // are never produced by typing (so a typed ¶ or § gives 244 or 245, not 20 or 21).
  for (int b = 128; b < 256; ++b) {
    // A typed ä (U+00E4) passes both range tests above and matches at 132.
    if (kGlyphs[b] == character) return b;
  }
  // Characters outside the code page end here, such as €, and so do ☺ and ⌂, whose only entries
  // lie below 128.
  return -1;
}

}  // namespace velmorant
