/*
 * Checks the mapping between code page 850 bytes and Unicode: byte to glyph, byte string to UTF-8,
 * and typed character back to byte. A table pins chosen glyphs to literal characters. The sweeps
 * over the byte range then take Cp850Glyph as their reference, so that table ties them to real
 * characters.
 */
#include "platform/cp850.h"

#include <gtest/gtest.h>

#include <set>

namespace velmorant {
namespace {

TEST(Cp850, GlyphsOfChosenBytes) {
  const struct {
    int byte;
    char32_t glyph;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {7, U'\u2022'},   {8, U'\u25D8'},
      {10, U'\u25D9'},  {13, U'\u266A'},  {20, U'\u00B6'},  {21, U'\u00A7'},  {27, U'\u2190'},
      {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},      {127, U'\u2302'},
      {128, U'\u00C7'}, {129, U'\u00FC'}, {132, U'\u00E4'}, {142, U'\u00C4'}, {148, U'\u00F6'},
      {153, U'\u00D6'}, {154, U'\u00DC'}, {155, U'\u00F8'}, {158, U'\u00D7'}, {159, U'\u0192'},
      {179, U'\u2502'}, {180, U'\u2524'}, {195, U'\u251C'}, {196, U'\u2500'}, {213, U'\u0131'},
      {225, U'\u00DF'}, {238, U'\u00AF'}, {240, U'\u00AD'}, {242, U'\u2017'}, {245, U'\u00A7'},
      {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp850Glyph(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
  }
}

// Covers both control ranges and 127. The upper bound is exclusive because U+00A0, the glyph of
// byte 255, is no control.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

TEST(Cp850, ControlBytesHaveVisibleGlyphs) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(IsControl(Cp850Glyph(static_cast<std::uint8_t>(b)))) << "byte " << b;
  }
  // Bytes 1-31 and 127 are drawn as symbols, never as a blank or as themselves.
  for (int b = 1; b < 32; ++b) EXPECT_GT(Cp850Glyph(static_cast<std::uint8_t>(b)), 0x7Fu) << b;
  EXPECT_GT(Cp850Glyph(127), 0x7Fu);
}

TEST(Cp850, Utf8OfControlBytesHoldsNoControlByte) {
  // The literals are split because a hex escape takes every hex digit after it: "\x07B" would be
  // one escape. The zero byte is added by count, since a C string would end at it.
  const std::string name = std::string("A\x07") + "B\x0d" + "C\x1b[2J" + std::string(1, '\0');
  const std::string utf8 = Cp850ToUtf8(name);
  EXPECT_EQ(utf8, "A\u2022B\u266AC\u2190[2J ");
  for (char c : utf8) {
    // Without the cast, a signed char of a multi-byte sequence would be negative and count as
    // below 0x20.
    const auto u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << "control byte " << int(u);
  }
}

// Decodes well-formed UTF-8 (the test's own check of the encoder).
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload bits. For E2 94 80, extra is 2 and the mask 0x0F: 2,
    // then 0x94, then 0x2500.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

TEST(Cp850, Utf8EncodesEveryByteAsItsGlyph) {
  std::string all;
  std::u32string glyphs;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
    glyphs.push_back(Cp850Glyph(static_cast<std::uint8_t>(b)));
  }
  EXPECT_EQ(DecodeUtf8(Cp850ToUtf8(all)), glyphs);
  EXPECT_EQ(Cp850ToUtf8("\x84\xb3"
                        "A"),
            "\u00E4\u2502A");
  EXPECT_EQ(Cp850ToUtf8(""), "");
}

TEST(Cp850, TypedCharactersRoundTrip) {
  for (int b = 32; b < 256; ++b) {
    // Byte 127 and those below 32 have glyphs but no way back; the next test expects -1 for U+2302
    // and U+263A.
    if (b == 127) continue;
    EXPECT_EQ(Cp850FromUnicode(Cp850Glyph(static_cast<std::uint8_t>(b))), b) << "byte " << b;
  }
  std::set<char32_t> upper;
  for (int b = 128; b < 256; ++b) upper.insert(Cp850Glyph(static_cast<std::uint8_t>(b)));
  EXPECT_EQ(upper.size(), 128u);
}

// -1 means no byte. U+00A7 is the glyph of both 21 and 245, and the way back must choose 245, not
// the control byte.
TEST(Cp850, TypedCharactersWithoutCodePageForm) {
  const struct {
    char32_t character;
    int byte;
  } cases[] = {
      {U'\u00A7', 245},  // the German Shift+3
      {U'\u00E4', 132}, {U'\u00F6', 148}, {U'\u00FC', 129}, {U'\u00DF', 225},
      {U'\u00E9', 130}, {U'\u00C4', 142}, {U'\u00B6', 244}, {U'a', 'a'},
      {U' ', ' '},      {U'~', '~'},      {0, -1},          {7, -1},
      {13, -1},         {27, -1},         {127, -1},        {0x85, -1},
      {0x9F, -1},       {U'\u20AC', -1},  // euro sign
      {U'\u263A', -1},  {U'\u2302', -1},  {U'\u4E2D', -1},  {U'\U0001F600', -1},
      {0x110000, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp850FromUnicode(c.character), c.byte) << "U+" << std::hex << int(c.character);
  }
}

}  // namespace
}  // namespace velmorant
