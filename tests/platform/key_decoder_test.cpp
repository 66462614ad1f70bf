/*
 * Scripted terminal input goes through a KeyDecoder, and the keys that come out are compared with
 * tables of expected ones. Decode is the path the tests share: it makes a decoder of its own per
 * call, passes characters and curses codes to Feed, and turns a gap into a Flush if something is
 * pending. Ch and Ex build the expected keys, and Show writes key lists as text so that a mismatch
 * can be read in the failure message. As no decoder outlives its Decode call, the cases do not
 * depend on their order.
 */
#include "platform/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorant {
namespace {

// One step of terminal input: a character, a curses key code, or a gap after which nothing
// more is waiting (the console then flushes a pending Escape).
struct Step {
  enum class Kind { kChar, kCode, kGap } kind;
  // The character or the curses code, according to kind; 0 and unread for a gap.
  std::uint32_t value = 0;
};
Step C(char32_t c) {
  return {Step::Kind::kChar, c};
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
  // Feed and Flush hand back at most one key, so input that is held back or ignored adds nothing
  // to the list.
  auto take = [&](std::optional<Key> k) {
    if (k) keys.push_back(*k);
  };
  for (const Step& s : steps) {
    if (s.kind == Step::Kind::kGap) {
      if (decoder.Pending()) take(decoder.Flush());
    } else if (s.kind == Step::Kind::kChar) {
      take(decoder.Feed(TerminalInput::Character(s.value)));
    } else {
      take(decoder.Feed(TerminalInput::KeyCode(static_cast<int>(s.value))));
    }
  }
  // The end of the steps counts as one more gap, so a case such as ESC [ 1 ; needs no kGap of its
  // own.
  if (decoder.Pending()) take(decoder.Flush());
  return keys;
}

std::string Show(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) {
    // The letter keeps a character apart from a scan code of the same number: Ch(72) gives "c72 "
    // for H, Ex(72) gives "x72 " for Up.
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

// Function keys come in blocks of twelve: KEY_F(13) gives 84, KEY_F(25) gives 94 and KEY_F(49)
// gives 104, the codes of F1 with Shift, Ctrl and Alt. KEY_F(58) is nine further on, hence 104 + 9
// = 113. KEY_F(37) and KEY_F(61) lie outside these blocks and must give no key.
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
    // The same code again through a whole decoder, where nullopt in the table turns into an empty
    // list.
    EXPECT_EQ(Decode({K(c.code)}), c.key ? std::vector<Key>{*c.key} : std::vector<Key>{})
        << "code " << c.code;
  }
}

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

// An Escape is held until the next step tells what it was: a gap makes it the key 27, a letter
// makes it Alt with that letter, and [ or O opens a sequence. In a sequence the number after the
// semicolon is the modifier, so ESC [ 17 ; 5 ~ is F6 with Ctrl, 94 + 5 = 99.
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
      {Text(U"\x1b[200~x"), {Ch('x')}, "an unknown sequence is swallowed whole"},
      {Text(U"\x1b[?1;2c\x1b[<0;3;4M"), {}, "terminal reports are swallowed"},
      {Text(U"\x1b[99;99;99;99;99;99;99;99;99;99;99ZA"), {Ch('A')}, "an overlong sequence"},
      {Text(U"\x1b[1;"), {}, "a sequence broken off by the gap"},
      {{C(27), C('['), C(13)}, {Ch(13)}, "a control breaks a sequence off"},
      {{C(27), C('['), C(27), C('['), C('B')}, {Ex(80)}, "an Escape inside starts anew"},
      {{C(27), C('O'), kGap, C('a')}, {Ex(24), Ch('a')}, "Alt+O"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Decode(c.input)), Show(c.keys)) << c.what;
}

TEST(KeyDecoder, NeverStuckAfterAnyInput) {
  // Whatever came before, after a gap the decoder is back in its ground state and Enter is
  // Enter again.
  std::vector<Step> prefixes[] = {
      Text(U"\x1b"),     Text(U"\x1b["),       Text(U"\x1b[["),       Text(U"\x1bO"),
      Text(U"\x1b[12;"), {C(27), K(KEY_F(3))}, {C(27), C(U'\u00E4')},
  };
  for (auto steps : prefixes) {
    steps.push_back(kGap);
    // A prefix may give keys itself, as a lone Escape does, so the test counts them first and then
    // asks for exactly one more.
    const std::size_t before = Decode(steps).size();
    steps.push_back(C(13));
    const auto keys = Decode(steps);
    // This has to be an ASSERT: back() on an empty list would be undefined, and a size of before +
    // 1 rules that out.
    ASSERT_EQ(keys.size(), before + 1);
    EXPECT_EQ(keys.back(), Ch(13));
  }
}

}  // namespace
}  // namespace velmorant
