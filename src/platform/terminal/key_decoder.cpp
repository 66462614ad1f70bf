#include "platform/terminal/key_decoder.h"

#include <curses.h>

#include "platform/cp850.h"

namespace velmorant {

namespace {

// Scan codes of the keys the PC keyboard reports with Shift, Ctrl and Alt.
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kKeypadCentre = 76;
constexpr std::uint8_t kShiftF1 = 84;
constexpr std::uint8_t kCtrlF1 = 94;
constexpr std::uint8_t kAltF1 = 104;
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kShiftF11 = 135;
constexpr std::uint8_t kCtrlF11 = 137;
constexpr std::uint8_t kAltF11 = 139;

// Modifier numbers of xterm's "CSI 1 ; m" forms.
constexpr int kModShift = 2;
constexpr int kModAlt = 3;
constexpr int kModCtrl = 5;

std::optional<Key> Extended(int code) {
  return Key::Extended(static_cast<std::uint8_t>(code));
}

// Function key n (1 to 12) with a modifier (1 for none).
std::optional<Key> FunctionKey(int n, int modifier) {
  if (n >= 1 && n <= 10) {
    switch (modifier) {
      case 1:
        return Extended(scan::kF1 + n - 1);
      case kModShift:
        return Extended(kShiftF1 + n - 1);
      case kModCtrl:
        return Extended(kCtrlF1 + n - 1);
      case kModAlt:
        return Extended(kAltF1 + n - 1);
      default:
        return std::nullopt;
    }
  }
  if (n == 11 || n == 12) {
    switch (modifier) {
      case 1:
        return Extended(kF11 + n - 11);
      case kModShift:
        return Extended(kShiftF11 + n - 11);
      case kModCtrl:
        return Extended(kCtrlF11 + n - 11);
      case kModAlt:
        return Extended(kAltF11 + n - 11);
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Alt with a character: the PC scan code of that key.
std::optional<Key> AltKey(char32_t c) {
  static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != '\0'; ++i) {
      if (static_cast<char32_t>(kRows[r][i]) == c) return Extended(kFirst[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return Extended(120 + static_cast<int>(c - '1'));
  if (c == '0') return Extended(129);
  if (c == '-') return Extended(130);
  if (c == '=') return Extended(131);
  return std::nullopt;
}

// A character as the program's keyboard delivers it.
std::optional<Key> CharacterKey(char32_t c) {
  switch (c) {
    case 13:
    case 10:
      return Key::Char(13);
    case 8:
    case 127:
      return Key::Char(8);
    case 0:
    case 3:  // Ctrl-C does nothing in the program
      return std::nullopt;
    default:
      break;
  }
  if (c < 32) return Key::Char(static_cast<std::uint8_t>(c));
  const int b = Cp850FromUnicode(c);
  if (b < 0) return std::nullopt;
  return Key::Char(static_cast<std::uint8_t>(b));
}

// The keys that CSI and SS3 sequences both end with the same letter: the cursor keys, Home,
// End, the keypad centre and F1 to F4.
std::optional<Key> KeyOfFinalLetter(char32_t final, int modifier) {
  switch (final) {
    case 'A':
      return Extended(scan::kUp);
    case 'B':
      return Extended(scan::kDown);
    case 'C':
      return Extended(scan::kRight);
    case 'D':
      return Extended(scan::kLeft);
    case 'H':
      return Extended(scan::kHome);
    case 'F':
      return Extended(scan::kEnd);
    case 'E':
      return Extended(kKeypadCentre);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(static_cast<int>(final - 'P') + 1, modifier);
    default:
      return std::nullopt;
  }
}

// The length of the UTF-8 character a byte starts (2 to 4), or 1 for ASCII and for a byte that
// cannot start one (continuation bytes, C0, C1 and F5 to FF).
int Utf8Length(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

// Whether byte `b` may stand at position `at` (1 to 3) of a character that begins with
// `lead`: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool ContinuesCharacter(std::uint8_t lead, int at, std::uint8_t b) {
  std::uint8_t low = 0x80, high = 0xBF;
  if (at == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return b >= low && b <= high;
}

char32_t DecodeUtf8(const std::uint8_t* bytes, int length) {
  char32_t c = bytes[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) c = c << 6 | (bytes[i] & 0x3F);
  return c;
}

}  // namespace

std::optional<Key> KeyOfKeyCode(int code) {
  switch (code) {
    case KEY_UP:
    case KEY_SR:
      return Extended(scan::kUp);
    case KEY_DOWN:
    case KEY_SF:
      return Extended(scan::kDown);
    case KEY_LEFT:
    case KEY_SLEFT:
      return Extended(scan::kLeft);
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return Extended(scan::kRight);
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:
    case KEY_FIND:
      return Extended(scan::kHome);
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
    case KEY_SELECT:
      return Extended(scan::kEnd);
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
      return Extended(scan::kPageUp);
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
      return Extended(scan::kPageDown);
    case KEY_IC:
    case KEY_SIC:
      return Extended(scan::kInsert);
    case KEY_DC:
    case KEY_SDC:
      return Extended(scan::kDelete);
    case KEY_B2:
      return Extended(kKeypadCentre);
    case KEY_BTAB:
      return Extended(kShiftTab);
    case KEY_BACKSPACE:
      return Key::Char(8);
    case KEY_ENTER:
      return Key::Char(13);
    default:
      break;
  }
  // Terminal descriptions number Shift, Ctrl and Alt with the function keys as F13 to F60,
  // twelve to a modifier.
  const int n = code - KEY_F0;
  if (n >= 1 && n <= 60) {
    static constexpr int kModifiers[] = {1, kModShift, kModCtrl, 0, kModAlt};
    const int modifier = kModifiers[(n - 1) / 12];
    if (modifier != 0) return FunctionKey((n - 1) % 12 + 1, modifier);
  }
  return std::nullopt;
}

void KeyDecoder::Emit(std::optional<Key> key) {
  if (!key) return;
  if (!pasting_) {
    out_.push_back(*key);
    return;
  }
  // Pasted text keeps its characters; line ends, other control characters and extended keys
  // are dropped.
  if (key->ch >= 32 && key->ch != 127 && paste_.size() < kPasteLimit) {
    paste_.push_back(static_cast<char>(key->ch));
  }
}

void KeyDecoder::Ground(TerminalInput input) {
  if (input.kind == TerminalInput::Kind::kKeyCode) {
    Emit(KeyOfKeyCode(static_cast<int>(input.value)));
    return;
  }
  if (input.value == 27) {
    state_ = State::kEscape;
    return;
  }
  Emit(CharacterKey(input.value));
}

void KeyDecoder::EndCsi(char final) {
  int number = 0;
  int modifier = 0;
  bool haveNumber = false;
  int* field = &number;
  for (char c : sequence_) {
    if (c >= '0' && c <= '9') {
      if (*field < 1000) *field = *field * 10 + (c - '0');
      if (field == &number) haveNumber = true;
    } else if (c == ';' && field == &number) {
      field = &modifier;
    } else {
      return;  // private or intermediate bytes: not a key of ours
    }
  }
  if (modifier == 0) modifier = 1;
  if (final == 'Z') return Emit(Extended(kShiftTab));
  if (final != '~') return Emit(KeyOfFinalLetter(static_cast<unsigned char>(final), modifier));
  if (!haveNumber) return;
  switch (number) {
    case 200:  // the start of a bracketed paste (a second start inside one changes nothing)
      if (!pasting_) paste_.clear();
      pasting_ = true;
      return;
    case 201:  // its end; an end without a start is swallowed like any unknown sequence
      if (pasting_) {
        pasting_ = false;
        out_.push_back(Key::Paste(std::move(paste_)));
        paste_.clear();
      }
      return;
    case 1:
    case 7:
      return Emit(Extended(scan::kHome));
    case 2:
      return Emit(Extended(scan::kInsert));
    case 3:
      return Emit(Extended(scan::kDelete));
    case 4:
    case 8:
      return Emit(Extended(scan::kEnd));
    case 5:
      return Emit(Extended(scan::kPageUp));
    case 6:
      return Emit(Extended(scan::kPageDown));
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Emit(FunctionKey(number - 10, modifier));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Emit(FunctionKey(number - 11, modifier));
    case 23:
    case 24:
      return Emit(FunctionKey(number - 12, modifier));
    default:
      return;
  }
}

void KeyDecoder::Step(TerminalInput input) {
  const bool isCharacter = input.kind == TerminalInput::Kind::kCharacter;
  const char32_t c = input.value;
  switch (state_) {
    case State::kGround:
      return Ground(input);

    case State::kEscape:
      if (!isCharacter) {  // Alt with a cursor or function key: the key itself
        state_ = State::kGround;
        return Emit(KeyOfKeyCode(static_cast<int>(c)));
      }
      if (c == 27) return Emit(Key::Char(27));  // the first of two Escapes; the second waits
      if (c == '[') {
        state_ = State::kCsi;
        sequence_.clear();
        bracket_ = false;
        return;
      }
      if (c == 'O') {
        state_ = State::kSs3;
        return;
      }
      state_ = State::kGround;
      return Emit(AltKey(c));

    case State::kCsi:
      if (isCharacter && c == '[' && sequence_.empty() && !bracket_) {
        bracket_ = true;
        return;
      }
      if (isCharacter && bracket_) {
        state_ = State::kGround;
        if (c >= 'A' && c <= 'E') Emit(FunctionKey(static_cast<int>(c - 'A') + 1, 1));
        return;
      }
      if (isCharacter && c >= 0x20 && c <= 0x3F) {
        // Parameters and intermediates; an overlong sequence is still swallowed to its end.
        if (sequence_.size() < 16) sequence_.push_back(static_cast<char>(c));
        return;
      }
      state_ = State::kGround;
      if (isCharacter && c >= 0x40 && c <= 0x7E) return EndCsi(static_cast<char>(c));
      // Anything else breaks the sequence off and counts by itself.
      return Ground(input);

    case State::kSs3: {
      state_ = State::kGround;
      if (!isCharacter) return Ground(input);
      if (auto key = KeyOfFinalLetter(c, 1)) return Emit(key);
      switch (c) {
        case 'M':
          return Emit(Key::Char(13));  // keypad Enter
        case 'j':
          return Emit(Key::Char('*'));
        case 'k':
          return Emit(Key::Char('+'));
        case 'm':
          return Emit(Key::Char('-'));
        case 'n':
          return Emit(Key::Char('.'));
        case 'o':
          return Emit(Key::Char('/'));
        case 'X':
          return Emit(Key::Char('='));
        default:
          break;
      }
      if (c >= 'p' && c <= 'y') Emit(Key::Char(static_cast<std::uint8_t>('0' + (c - 'p'))));
      return;
    }
  }
}

void KeyDecoder::BreakCharacter() {
  const int length = utf8Length_;
  utf8Length_ = utf8Needed_ = 0;
  for (int i = 0; i < length; ++i) Step(TerminalInput::Character(utf8_[i]));
}

std::vector<Key> KeyDecoder::Feed(TerminalInput input) {
  out_.clear();
  if (input.kind != TerminalInput::Kind::kByte) {
    BreakCharacter();
    Step(input);
    return std::move(out_);
  }
  const auto b = static_cast<std::uint8_t>(input.value);
  if (utf8Length_ > 0) {
    if (ContinuesCharacter(utf8_[0], utf8Length_, b)) {
      utf8_[utf8Length_++] = b;
      if (utf8Length_ == utf8Needed_) {
        const char32_t c = DecodeUtf8(utf8_, utf8Length_);
        utf8Length_ = utf8Needed_ = 0;
        Step(TerminalInput::Character(c));
      }
      return std::move(out_);
    }
    BreakCharacter();  // the byte after a broken sequence starts afresh
  }
  if (const int length = Utf8Length(b); length > 1) {
    utf8_[0] = b;
    utf8Length_ = 1;
    utf8Needed_ = length;
  } else {
    // ASCII, or a byte that can neither start nor continue a character: its Latin-1 character.
    Step(TerminalInput::Character(b));
  }
  return std::move(out_);
}

KeyDecoder::Waiting KeyDecoder::WaitingFor() const {
  if (utf8Length_ > 0) return Waiting::kCharacter;
  if (state_ == State::kEscape) return Waiting::kEscape;
  if (state_ != State::kGround) return Waiting::kSequence;
  if (pasting_) return Waiting::kPaste;
  return Waiting::kNothing;
}

std::vector<Key> KeyDecoder::Flush() {
  out_.clear();
  switch (WaitingFor()) {
    case Waiting::kCharacter:
      BreakCharacter();
      break;
    case Waiting::kEscape:
    case Waiting::kSequence: {
      const State was = state_;
      state_ = State::kGround;
      if (was == State::kEscape) {
        Emit(Key::Char(27));
      } else if (was == State::kCsi) {
        if (sequence_.empty() && !bracket_) Emit(AltKey('['));
      } else if (was == State::kSs3) {
        Emit(AltKey('o'));
      }
      break;
    }
    case Waiting::kPaste:
      pasting_ = false;
      out_.push_back(Key::Paste(std::move(paste_)));
      paste_.clear();
      break;
    case Waiting::kNothing:
      break;
  }
  return std::move(out_);
}

}  // namespace velmorant
