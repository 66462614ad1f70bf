/*
 * Raw bytes, ready-made characters, curses codes and gaps are played into a KeyDecoder, and the
 * keys it returns are checked against tables. Decode carries most tests: it feeds the steps to a
 * fresh decoder, gathers the lists that Feed and Flush return, and flushes at gaps and at the end
 * until nothing is pending. The byte cases cover UTF-8 with its Latin-1 fallback, escape sequences
 * with modifiers, and bracketed paste, which arrives as one key holding text. The last test drives
 * a decoder by hand instead, because it looks at the state between two calls, which Decode hides.
 */
#include "platform/terminal/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/key_name.h"

namespace velmorant {
namespace {

// One step of terminal input: a byte, a character, a curses key code, or a gap after which
// nothing more is waiting (the console then flushes whatever is under way).
struct Step {
  // A kByte may be just a part of a character that the decoder still has to put together, while a
  // kChar is a whole code point already.
  enum class Kind { kByte, kChar, kCode, kGap } kind;
  std::uint32_t value = 0;
};
Step C(char32_t c) {
  return {Step::Kind::kChar, c};
}
// Bytes as the terminal sends them, one step each.
std::vector<Step> Bytes(const std::string& bytes) {
  std::vector<Step> steps;
  // The cast keeps the value within 0 to 255: '\xe4' becomes 228 even where plain char is signed.
  for (char b : bytes) steps.push_back({Step::Kind::kByte, static_cast<unsigned char>(b)});
  return steps;
}
// Lets a case put a gap or a curses key behind raw bytes, as in Bytes("\xe4\x1b") +
// std::vector<Step>{kGap}. The left side is taken by value, so appending leaves the caller's list
// as it was.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Step K(int code) {
  return {Step::Kind::kCode, static_cast<std::uint32_t>(code)};
}
const Step kGap{Step::Kind::kGap, 0};

// Text as characters, one step each.
std::vector<Step> Text(const std::u32string& text) {
  std::vector<Step> steps;
  for (char32_t c : text) steps.push_back(C(c));
  return steps;
}

// Runs the steps through a decoder the way the console does and lists the keys.
std::vector<Key> Decode(const std::vector<Step>& steps) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // One step can complete several keys: after the lead byte C2 an x releases both the held byte
  // and the x itself. That is why whole lists are appended here.
  auto take = [&](const std::vector<Key>& k) { keys.insert(keys.end(), k.begin(), k.end()); };
  auto gap = [&] {
    // A flush ends one thing at a time, so a paste with an open Escape in it takes two. The bound
    // of four keeps a decoder that stays pending from looping forever; the check after the loop
    // then reports it.
    for (int i = 0; i < 4 && decoder.Pending(); ++i) take(decoder.Flush());
    EXPECT_FALSE(decoder.Pending());
  };
  for (const Step& s : steps) {
    if (s.kind == Step::Kind::kGap) {
      gap();
    } else if (s.kind == Step::Kind::kByte) {
      take(decoder.Feed(TerminalInput::Byte(static_cast<std::uint8_t>(s.value))));
    } else if (s.kind == Step::Kind::kChar) {
      take(decoder.Feed(TerminalInput::Character(s.value)));
    } else {
      take(decoder.Feed(TerminalInput::KeyCode(static_cast<int>(s.value))));
    }
  }
  // The end of input is treated as a gap, which also checks after every Decode call that the
  // decoder came to rest.
  gap();
  return keys;
}

std::string Show(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) {
    // A paste is shown by its text, not by ch or scan. An empty one still leaves a mark, so m, an
    // empty paste and M give "c109 paste[] c77 " and cannot pass for two plain keys.
    if (k.paste) {
      out += "paste[" + k.text + "] ";
      continue;
    }
    out += k.ch != 0 ? 'c' : 'x';
    out += std::to_string(k.ch != 0 ? k.ch : k.scan);
    out += ' ';
  }
  return out;
}

Key Ch(int c) {
  return Key::Char(static_cast<std::uint8_t>(c));
}
Key Ex(int s) {
  return Key::Extended(static_cast<std::uint8_t>(s));
}

// Several codes may lead to one key: KEY_A1 gives 71 like KEY_HOME, KEY_C3 gives 81 like
// KEY_NPAGE, and KEY_SLEFT gives 75 like KEY_LEFT, its Shift being dropped. Function keys do keep
// their modifier, as their number in blocks of twelve tells it: KEY_F(58) is the tenth of the
// block from 49, hence 104 + 9 = 113.
TEST(KeyDecoder, CursesKeyCodes) {
  const struct {
    int code;
    std::optional<Key> key;
  } cases[] = {
      {KEY_UP, Ex(72)},          {KEY_DOWN, Ex(80)},
      {KEY_PPAGE, Ex(73)},       {KEY_NPAGE, Ex(81)},
      {KEY_LEFT, Ex(75)},        {KEY_RIGHT, Ex(77)},
      {KEY_HOME, Ex(71)},        {KEY_END, Ex(79)},
      {KEY_IC, Ex(82)},          {KEY_DC, Ex(83)},
      {KEY_F(1), Ex(59)},        {KEY_F(2), Ex(60)},
      {KEY_F(10), Ex(68)},       {KEY_F(11), Ex(133)},
      {KEY_F(12), Ex(134)},      {KEY_F(13), Ex(84)},
      {KEY_F(25), Ex(94)},       {KEY_F(49), Ex(104)},
      {KEY_F(58), Ex(113)},      {KEY_BACKSPACE, Ch(8)},
      {KEY_ENTER, Ch(13)},       {KEY_BTAB, Ex(15)},
      {KEY_A1, Ex(71)},          {KEY_C3, Ex(81)},
      {KEY_SLEFT, Ex(75)},       {KEY_SDC, Ex(83)},
      {KEY_B2, Ex(76)},          {KEY_F(37), std::nullopt},
      {KEY_F(61), std::nullopt}, {KEY_RESIZE, std::nullopt},
      {KEY_MOUSE, std::nullopt}, {KEY_MAX + 5, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOfKeyCode(c.code), c.key) << "code " << c.code;
    // Goes through Feed as well, so that the table lookup and the decoder's handling of a key code
    // are both covered.
    EXPECT_EQ(Decode({K(c.code)}), c.key ? std::vector<Key>{*c.key} : std::vector<Key>{})
        << "code " << c.code;
  }
}

// Expected characters above 127 are code page 850 bytes, not code points: U+00E4 comes out as 132.
// The x at the end of the last case shows that characters without such a form are dropped and do
// not hold up what follows.
TEST(KeyDecoder, Characters) {
  const struct {
    std::vector<Step> input;
    std::vector<Key> keys;
    const char* what;
  } cases[] = {
      {{C(13)}, {Ch(13)}, "Enter"},
      {{C(10)}, {Ch(13)}, "line feed is Enter"},
      {{C(8)}, {Ch(8)}, "Backspace as 8"},
      {{C(127)}, {Ch(8)}, "Backspace as 127"},
      {{C(9)}, {Ch(9)}, "Tab"},
      {{C(3)}, {}, "Ctrl-C does nothing"},
      {{C(0)}, {}, "NUL"},
      {{C(1), C(26)}, {Ch(1), Ch(26)}, "Ctrl with a letter"},
      {Text(U"mM!\"$%&/()"),
       {Ch('m'), Ch('M'), Ch('!'), Ch('"'), Ch('$'), Ch('%'), Ch('&'), Ch('/'), Ch('('), Ch(')')},
       "shifted digits and letters"},
      {{C(U'\u00A7')}, {Ch(245)}, "section sign of Shift+3"},
      {Text(U"\u00E4\u00F6\u00FC\u00DF\u00C4\u00E9"),
       {Ch(132), Ch(148), Ch(129), Ch(225), Ch(142), Ch(130)},
       "German and French letters"},
      {{C(U'\u20AC'), C(U'\u263A'), C(0x85), C(U'\U0001F600'), C('x')},
       {Ch('x')},
       "characters without code-page-850 form are ignored"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(c.input)), Show(c.keys)) << c.what;
}

// Cases that should be swallowed often end in a further letter: if the sequence ended too early
// its remaining bytes would turn up as keys, and if it ended too late the letter would be missing.
// In the overlong case Z closes the sequence and A is the first typed key. ESC O needs the gap,
// since O could also open an SS3 sequence.
TEST(KeyDecoder, EscapeAndEscapeSequences) {
  const struct {
    std::vector<Step> input;
    std::vector<Key> keys;
    const char* what;
  } cases[] = {
      {{C(27), kGap}, {Ch(27)}, "a lone Escape"},
      {{C(27), kGap, C('x')}, {Ch(27), Ch('x')}, "Escape, later x"},
      {{C(27), C(27), kGap}, {Ch(27), Ch(27)}, "two Escapes at once"},
      {{C(27), C('x')}, {Ex(45)}, "Alt+x, not Escape"},
      {{C(27), C('Q')}, {Ex(16)}, "Alt+Q"},
      {{C(27), C('1')}, {Ex(120)}, "Alt+1"},
      {{C(27), C(',')}, {}, "Alt with a key of no scan code"},
      {{C(27), K(KEY_UP)}, {Ex(72)}, "Alt+Up is Up"},
      {Text(U"\x1b[A"), {Ex(72)}, "CSI Up"},
      {Text(U"\x1b[1;5D"), {Ex(75)}, "Ctrl+Left is Left"},
      {Text(U"\x1bOB"), {Ex(80)}, "SS3 Down"},
      {Text(U"\x1b[5~\x1b[6~"), {Ex(73), Ex(81)}, "VT220 Page Up, Page Down"},
      {Text(U"\x1b[1~\x1b[4~\x1b[2~\x1b[3~"),
       {Ex(71), Ex(79), Ex(82), Ex(83)},
       "Home End Insert Delete"},
      {Text(U"\x1bOP\x1b[15~\x1b[21~\x1b[24~"), {Ex(59), Ex(63), Ex(68), Ex(134)}, "F1 F5 F10 F12"},
      {Text(U"\x1b[1;2P\x1b[17;5~\x1b[21;3~"),
       {Ex(84), Ex(99), Ex(113)},
       "Shift+F1 Ctrl+F6 Alt+F10"},
      {Text(U"\x1b[[A\x1b[[E"), {Ex(59), Ex(63)}, "Linux console F1 and F5"},
      {Text(U"\x1bOM\x1bOp\x1bOy"), {Ch(13), Ch('0'), Ch('9')}, "keypad in application mode"},
      {Text(U"\x1b[99~x"), {Ch('x')}, "an unknown sequence is swallowed whole"},
      {Text(U"\x1b[201~x"), {Ch('x')}, "the end of a paste that never began"},
      {Text(U"\x1b[?1;2c\x1b[<0;3;4M"), {}, "terminal reports are swallowed"},
      {Text(U"\x1b[99;99;99;99;99;99;99;99;99;99;99ZA"), {Ch('A')}, "an overlong sequence"},
      {Text(U"\x1b[1;"), {}, "a sequence broken off by the gap"},
      {{C(27), C('['), C(13)}, {Ch(13)}, "a control breaks a sequence off"},
      {{C(27), C('['), C(27), C('['), C('B')}, {Ex(80)}, "an Escape inside starts anew"},
      {{C(27), C('O'), kGap, C('a')}, {Ex(24), Ch('a')}, "Alt+O"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(c.input)), Show(c.keys)) << c.what;
}

// Alt+1 to Alt+9 in each form a terminal sends them: Escape with the digit, xterm's
// modifyOtherKeys, the CSI u form. Each is the key named ALT1 to ALT9.
TEST(KeyDecoder, AltDigitInEveryFormIsNamedForItsDigit) {
  for (char digit = '1'; digit <= '9'; ++digit) {
    // The sequences carry the character's number in decimal, so the digit '1' is written as 49.
    const std::string code = std::to_string(static_cast<int>(digit));
    // For '1' the forms are ESC 1, ESC [27;3;49~, ESC [49;3u, ESC [49;4u and ESC [49;67u. The
    // modifier number is one more than the sum of its bits (Shift 1, Alt 2, Caps Lock 64), so 67
    // is 1 + 2 + 64. The first form starts from a std::string because adding a char to a literal
    // would move the pointer.
    const std::string forms[] = {std::string("\x1b") + digit, "\x1b[27;3;" + code + "~",
                                 "\x1b[" + code + ";3u", "\x1b[" + code + ";4u" /* Alt+Shift */,
                                 "\x1b[" + code + ";67u" /* Alt with Caps Lock */};
    for (const std::string& form : forms) {
      // The x behind the form shows where the decoder stopped: a sequence left too early adds
      // keys, one left too late eats the x.
      const std::vector<Key> keys = Decode(Bytes(form + "x"));
      // Must stop the test on a wrong size, as keys[0] and keys[1] are read next. The message
      // leaves out the leading Escape so that printing it does not send a sequence to the
      // terminal.
      ASSERT_EQ(keys.size(), 2u) << form.substr(1);
      EXPECT_EQ(KeyNameOf(keys[0]), std::string("ALT") + digit) << form.substr(1);
      EXPECT_EQ(keys[1], Ch('x')) << form.substr(1);
    }
  }
}

// Keys with modifiers in the forms of xterm, rxvt and others: the key with its modifier (or
// the plain key where the PC has no such key), and never a letter of the sequence typed.
TEST(KeyDecoder, ModifiedKeysNeverLeakTheirLetters) {
  // The expected numbers are the F1 code of the modifier plus the distance from F1: Ctrl+F4 is 94
  // + 3 = 97, Alt+F2 is 104 + 1 = 105, Shift+F2 is 84 + 1 = 85. In the rxvt forms the last byte is
  // the modifier: $ for Shift, ^ for Ctrl, @ for both. Ctrl with a letter gives its control
  // character, so 97 with modifier 5 becomes 1.
  const struct {
    std::string bytes;
    std::vector<Key> keys;
    const char* what;
  } cases[] = {
      {"\x1bO2Px", {Ex(84), Ch('x')}, "SS3 Shift+F1"},
      {"\x1bO5Sx", {Ex(97), Ch('x')}, "SS3 Ctrl+F4"},
      {"\x1bO3Qx", {Ex(105), Ch('x')}, "SS3 Alt+F2"},
      {"\x1bO6Rx", {Ch('x')}, "SS3 Ctrl+Shift+F3: no PC key"},
      {"\x1bO5Ax", {Ex(72), Ch('x')}, "SS3 Ctrl+Up is Up"},
      {"\x1b[7$x", {Ex(71), Ch('x')}, "rxvt Shift+Home"},
      {"\x1b[2$x\x1b[3^x\x1b[8@x",
       {Ex(82), Ch('x'), Ex(83), Ch('x'), Ex(79), Ch('x')},
       "rxvt Shift+Insert, Ctrl+Delete, Ctrl+Shift+End"},
      {"\x1b[11^x\x1b[12$x", {Ex(94), Ch('x'), Ex(85), Ch('x')}, "rxvt Ctrl+F1, Shift+F2"},
      {"\x1b[27;5;97~\x1b[97;5u", {Ch(1), Ch(1)}, "Ctrl+a in both forms"},
      {"\x1b[27;5;99~\x1b[99;5u", {}, "Ctrl+C in both forms does nothing"},
      {"\x1b[27;2;64~\x1b[64u\x1b[35;2u", {Ch('@'), Ch('@'), Ch('#')}, "characters as such"},
      {"\x1b[13;5u\x1b[27u\x1b[228u", {Ch(13), Ch(27), Ch(132)}, "Enter, Escape, \u00e4"},
      {"\x1b[49;9u\x1b[57399u\x1b[49;3:1ux", {Ch('x')}, "Super, private keys, events"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(Bytes(c.bytes))), Show(c.keys)) << c.what;
}

TEST(KeyDecoder, NeverStuckAfterAnyInput) {
  // Whatever came before, after a gap the decoder is back in its ground state and Enter is
  // Enter again.
  std::vector<Step> prefixes[] = {
      Text(U"\x1b"),     Text(U"\x1b["),        Text(U"\x1b[["),       Text(U"\x1bO"),
      Text(U"\x1b[12;"), {C(27), K(KEY_F(3))},  {C(27), C(U'\u00E4')}, Bytes("\xe4"),
      Bytes("\xc2"),     Bytes("\xf0\x9f\x98"), Bytes("\x1b[200~ab"),  Bytes("\x1b[200~\x1b["),
  };
  for (auto steps : prefixes) {
    steps.push_back(kGap);
    // The count differs by prefix: ESC [200~ab gives one key, the paste closed by the gap. If the
    // paste stayed open, the Enter after it would be dropped as a line end and the count would not
    // grow.
    const std::size_t before = Decode(steps).size();
    steps.push_back(C(13));
    const auto keys = Decode(steps);
    ASSERT_EQ(keys.size(), before + 1);
    EXPECT_EQ(keys.back(), Ch(13));
  }
}

// Bytes as a UTF-8 terminal sends them, and bytes no UTF-8 decoder can take: a Latin-1
// keyboard's letters, lone lead bytes, stray continuation bytes, overlong forms, surrogates.
// None of them holds back the key after it.
TEST(KeyDecoder, BytesAreUtf8AndBrokenBytesTheirLatin1Characters) {
  // When a sequence turns out not to be UTF-8, its bytes count one by one as Latin-1 characters,
  // and those without a code page 850 form vanish. ED A0 80 thus gives A1 for í and FF for the
  // no-break space, and nothing for 80. A lead byte is held until the next input decides: in E4 F6
  // the F6 cannot continue a character, so E4 is released as ä. The byte 9B opens no sequence
  // here, which is why the q after it is typed.
  const struct {
    std::vector<Step> input;
    std::vector<Key> keys;
    const char* what;
  } cases[] = {
      {Bytes("\xc3\xa4\xc3\x9f"), {Ch(0x84), Ch(0xE1)}, "UTF-8 \u00e4 \u00df"},
      {Bytes("\xc2\xa7"), {Ch(245)}, "UTF-8 \u00a7 stores bookmark 3"},
      {Bytes("\xe4\r"), {Ch(0x84), Ch(13)}, "Latin-1 \u00e4, then Enter"},
      {Bytes("\xe4\x1b") + std::vector<Step>{kGap}, {Ch(0x84), Ch(27)}, "Latin-1 \u00e4, Escape"},
      {Bytes("\xe4\xf6\xfc\xe4\xe4"),
       {Ch(0x84), Ch(0x94), Ch(0x81), Ch(0x84), Ch(0x84)},
       "Latin-1 letters one after the other"},
      {Bytes("\xa7"), {Ch(245)}, "Latin-1 \u00a7: a continuation byte alone"},
      {Bytes("\xf5x"), {Ch(0xE4), Ch('x')}, "F5 can never start a character: \u00f5"},
      {Bytes("\xc2"), {Ch(0xB6)}, "a lead byte alone, then nothing: \u00c2"},
      {Bytes("\xc2x"), {Ch(0xB6), Ch('x')}, "a lead byte broken off by a letter"},
      {Bytes("\xff\xfe"), {Ch(0x98), Ch(0xE7)}, "FF and FE: \u00ff \u00fe"},
      {Bytes("\x80\x9bq"), {Ch('q')}, "C1 bytes have no code-page-850 form"},
      {Bytes("\xe2\x82\xac!"), {Ch('!')}, "\u20ac has no code-page-850 form"},
      {Bytes("\xe2\x82x"), {Ch(0x83), Ch('x')}, "a three-byte character cut short"},
      {Bytes("\xc0\xaf"), {Ch(0xB7), Ch(0xEE)}, "an overlong slash: \u00c0 \u00af"},
      {Bytes("\xe0\x80"), {Ch(0x85)}, "an overlong three-byte form"},
      {Bytes("\xed\xa0\x80"), {Ch(0xA1), Ch(0xFF)}, "a surrogate: \u00ed and no-break space"},
      {Bytes("\xf4\x90\x80\x80"), {Ch(0x93)}, "beyond U+10FFFF"},
      {Bytes("\xf0\x9f\x98\x80\r"), {Ch(13)}, "a character beyond code page 850"},
      {Bytes("\xc3\x1b[A"), {Ch(0xC7), Ex(72)}, "a lead byte before a cursor key"},
      {Bytes("\xc3") + std::vector<Step>{K(KEY_UP)}, {Ch(0xC7), Ex(72)}, "... a curses key"},
      {Bytes("\x1b\xc3\xa4"), {}, "Alt with \u00e4: no key of the PC"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(c.input)), Show(c.keys)) << c.what;
}

TEST(KeyDecoder, BracketedPasteIsOneKeyWithItsPrintableText) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  // What is pasted passes through the same character handling as typed input: C3 A4 and the lone
  // E4 both become 84, the euro sign is dropped, and A7 becomes F5. One literal is split before
  // the c because \x01c would be read as a single hex escape.
  const struct {
    std::vector<Step> input;
    std::vector<Key> keys;
    const char* what;
  } cases[] = {
      {Bytes(start + "ab\r\ncd\n" + end), {Key::Paste("abcd")}, "line ends are dropped"},
      {Bytes(start +
             "a\tb\x7f\x08\x03\x01"
             "c\x1b[Ad\x1bOPe" +
             end),
       {Key::Paste("abcde")},
       "control characters and keys are dropped"},
      {Bytes(start + "\xc3\xa4\xe4\xe2\x82\xac\xa7" + end),
       {Key::Paste("\x84\x84\xf5")},
       "characters in code page 850, as typed ones"},
      {Bytes(start + "1\r4\r" + end + "x"), {Key::Paste("14"), Ch('x')}, "keys after it"},
      {Bytes("m" + start + end + "M"), {Ch('m'), Key::Paste(""), Ch('M')}, "an empty paste"},
      {Bytes(start + "a" + start + "b" + end), {Key::Paste("ab")}, "a second start"},
      {Bytes(start + "ab") + std::vector<Step>{kGap} + Bytes("\r"),
       {Key::Paste("ab"), Ch(13)},
       "a paste whose end never comes ends at a gap"},
      {Bytes(start + "a") + std::vector<Step>{K(KEY_UP), K(KEY_ENTER)} + Bytes("b" + end),
       {Key::Paste("ab")},
       "curses keys inside"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(c.input)), Show(c.keys)) << c.what;

  // At the limit the paste ends: what follows counts as keys (the stray end marker as nothing).
  const std::vector<Key> keys = Decode(Bytes(start + std::string(70000, 'a') + end + "z"));
  // The characters that no longer fit into the paste. The 70000 must not be below kPasteLimit, or
  // this unsigned difference would wrap to a huge number.
  const std::size_t after = 70000 - KeyDecoder::kPasteLimit;
  // The paste, the surplus letters and the final z. The end marker adds no key, as the paste is
  // already over when it arrives.
  ASSERT_EQ(keys.size(), 2u + after);
  EXPECT_EQ(keys[0].text, std::string(KeyDecoder::kPasteLimit, 'a'));
  // Starts at 1 because keys[0] is the paste. ASSERT stops at the first mismatch instead of
  // reporting each surplus key.
  for (std::size_t i = 1; i <= after; ++i) ASSERT_EQ(keys[i], Ch('a')) << i;
  EXPECT_EQ(keys.back(), Ch('z'));
  // Dropped characters count towards the limit as well.
  const std::vector<Key> lineEnds = Decode(Bytes(start + std::string(70000, '\r')));
  ASSERT_FALSE(lineEnds.empty());
  EXPECT_EQ(lineEnds[0], Key::Paste(""));
  // The paste is empty and yet full: kPasteLimit carriage returns were dropped in it and the rest
  // came out as Enter keys. If only kept characters counted, the paste would take all of them and
  // the size would be 1.
  EXPECT_EQ(lineEnds.size(), 1u + after);
}

// What the console waits for: innermost first, and each flush ends one thing.
TEST(KeyDecoder, WaitingForTheInnermostAndFlushingOneAtATime) {
  using W = KeyDecoder::Waiting;
  // One decoder lives through the whole test, so each step builds on the state left by the one
  // before; the order of the lines matters.
  KeyDecoder d;
  // Unlike Decode, this does not flush at the end, so that what is still open can be examined.
  auto feed = [&](const std::string& bytes) {
    std::vector<Key> keys;
    for (char b : bytes) {
      auto k = d.Feed(TerminalInput::Byte(static_cast<std::uint8_t>(b)));
      keys.insert(keys.end(), k.begin(), k.end());
    }
    return keys;
  };
  EXPECT_EQ(d.WaitingFor(), W::kNothing);
  EXPECT_TRUE(feed("\xc3").empty());
  EXPECT_EQ(d.WaitingFor(), W::kCharacter);
  EXPECT_EQ(feed("\xa4"), std::vector<Key>{Ch(0x84)});
  EXPECT_TRUE(feed("\x1b").empty());
  EXPECT_EQ(d.WaitingFor(), W::kEscape);
  // The [ turns the held Escape into a sequence, and the 1 leaves it open, since a parameter digit
  // does not end it.
  EXPECT_TRUE(feed("[1").empty());
  EXPECT_EQ(d.WaitingFor(), W::kSequence);
  // A sequence broken off by a flush gives no key, and its bytes are not typed either.
  EXPECT_TRUE(d.Flush().empty());
  // Three things happen without a key: the paste opens, x goes into it, and an Escape opens inside
  // it. The Escape is now the innermost, so it is reported before the paste.
  EXPECT_TRUE(feed("\x1b[200~x\x1b").empty());
  EXPECT_EQ(d.WaitingFor(), W::kEscape);
  EXPECT_TRUE(d.Flush().empty());  // an Escape inside the paste is dropped
  EXPECT_EQ(d.WaitingFor(), W::kPaste);
  EXPECT_TRUE(feed("\xe2").empty());
  EXPECT_EQ(d.WaitingFor(), W::kCharacter);
  EXPECT_TRUE(d.Flush().empty());  // \u00e2 goes into the paste
  EXPECT_EQ(d.WaitingFor(), W::kPaste);
  // The third flush ends the paste itself and delivers what was gathered: x, and 83 for the lone
  // byte E2, which is â in Latin-1. The dropped Escape has left no trace in it.
  EXPECT_EQ(d.Flush(), std::vector<Key>{Key::Paste("x\x83")});
  EXPECT_EQ(d.WaitingFor(), W::kNothing);
  // Flushing an idle decoder is allowed and gives an empty list.
  EXPECT_TRUE(d.Flush().empty());
}

}  // namespace
}  // namespace velmorant
