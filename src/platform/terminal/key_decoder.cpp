#include "platform/terminal/key_decoder.h"

#include "platform/terminal/key_codes.h"

namespace velmorant {

namespace {

using namespace keycode;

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

void KeyDecoder::Emit(std::optional<Key> key) {
  if (!key) return;
  if (!pasting_) {
    out_.push_back(*key);
    return;
  }
  // Pasted text keeps its characters; line ends, other control characters and extended keys
  // are dropped. A paste that reaches the limit ends there, so one whose end marker never
  // comes cannot take every later key.
  if (key->ch >= 32 && key->ch != 127) paste_.push_back(static_cast<char>(key->ch));
  if (++pasteLength_ >= kPasteLimit) EndPaste();
}

void KeyDecoder::EndPaste() {
  pasting_ = false;
  pasteLength_ = 0;
  out_.push_back(Key::Paste(std::move(paste_)));
  paste_.clear();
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
  // Up to three numbers separated by semicolons: "number ; modifier", or xterm's
  // modifyOtherKeys "27 ; modifier ; character".
  int fields[3] = {0, 0, 0};
  int count = 1;
  bool haveNumber = false;
  for (char c : sequence_) {
    if (c >= '0' && c <= '9') {
      int& field = fields[count - 1];
      if (field < 100000) field = field * 10 + (c - '0');
      if (count == 1) haveNumber = true;
    } else if (c == ';' && count < 3) {
      ++count;
    } else {
      return;  // private or intermediate bytes, sub-parameters: not a key of ours
    }
  }
  const int number = fields[0];
  int modifier = fields[1];
  if (modifier == 0) modifier = 1;
  if (final == 'u') return Emit(ModifiedCharacter(static_cast<char32_t>(number), modifier));
  if (count == 3) {
    if (final == '~' && number == 27) {
      return Emit(ModifiedCharacter(static_cast<char32_t>(fields[2]), modifier));
    }
    return;
  }
  // rxvt ends the keys of the "number ~" kind with $ for Shift, ^ for Ctrl and @ for both.
  if (count == 1 && (final == '$' || final == '^' || final == '@')) {
    modifier = final == '$' ? kModShift : final == '^' ? kModCtrl : kModCtrlShift;
    final = '~';
  }
  if (final == 'Z') return Emit(Extended(kShiftTab));
  if (final != '~') return Emit(KeyOfFinalLetter(static_cast<unsigned char>(final), modifier));
  if (!haveNumber) return;
  switch (number) {
    case 200:  // the start of a bracketed paste (a second start inside one changes nothing)
      if (!pasting_) {
        paste_.clear();
        pasteLength_ = 0;
      }
      pasting_ = true;
      return;
    case 201:  // its end; an end without a start is swallowed like any unknown sequence
      if (pasting_) EndPaste();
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
        ss3Modifier_ = 0;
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
      if (isCharacter && c == '$' && !sequence_.empty() &&
          sequence_.find_first_not_of("0123456789") == std::string::npos) {
        state_ = State::kGround;
        return EndCsi('$');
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
      // A modifier digit before the letter (ESC O 2 P is Shift-F1 on some terminals).
      if (isCharacter && c >= '1' && c <= '9' && ss3Modifier_ == 0) {
        ss3Modifier_ = static_cast<int>(c - '0');
        return;
      }
      const int modifier = ss3Modifier_ != 0 ? ss3Modifier_ : 1;
      ss3Modifier_ = 0;
      state_ = State::kGround;
      if (!isCharacter) return Ground(input);
      if (auto key = KeyOfFinalLetter(c, modifier)) return Emit(key);
      if (modifier != 1) return;  // a modified key the program has no use for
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
        if (ss3Modifier_ == 0) Emit(AltKey('o'));
        ss3Modifier_ = 0;
      }
      break;
    }
    case Waiting::kPaste:
      EndPaste();
      break;
    case Waiting::kNothing:
      break;
  }
  return std::move(out_);
}

}  // namespace velmorant
