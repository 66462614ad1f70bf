/*
 * Finds which character set the user's locale uses and converts text between it and code page 850
 * through iconv, with UTF-32LE as the halfway form. A Codeset opens one descriptor per direction
 * and tests once whether ASCII comes out unchanged, so that such text can skip iconv later. Whole
 * strings and single keyboard bytes go through the same Convert, which starts each run from the
 * initial shift state. ReadByte keeps an unfinished character between calls, so the bytes of one
 * input must reach the same object in order.
 */
#include "platform/codeset.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/cp850.h"

namespace velmorant {

namespace {

// The locale name that the environment chooses for character types, as setlocale reads it.
std::string EnvironmentCtypeName() {
  // The first variable that is set and not empty wins, so LC_ALL overrides LC_CTYPE, and that
  // overrides LANG.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

void AppendUtf32(std::string& out, char32_t c) {
  // Lowest byte first, to match the "UTF-32LE" descriptors on a machine of either byte order:
  // U+20AC becomes AC 20 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
}

char32_t Utf32At(std::string_view bytes, std::size_t at) {
  char32_t c = 0;
  for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return c;
}

bool IsAscii(std::string_view bytes) {
  for (char b : bytes) {
    if (static_cast<std::uint8_t>(b) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string EnvironmentCodeset() {
  const std::string name = EnvironmentCtypeName();
  // Tested by name, because newlocale would load these locales and report a codeset for them too.
  if (name.empty() || name == "C" || name == "POSIX") return "";
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return "";
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  // Copied into a string before the locale is freed, as the pointer may not outlive it.
  std::string result = codeset != nullptr ? codeset : "";
  ::freelocale(locale);
  return result;
}

bool IsUtf8Codeset(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8" || codeset == "utf-8";
}

char32_t Cp850TextCharacter(std::uint8_t byte) {
  return byte < 0x80 ? static_cast<char32_t>(byte) : Cp850Glyph(byte);
}

int Cp850FromTextCharacter(char32_t character) {
  if (character < 0x80) return static_cast<int>(character);
  return Cp850FromUnicode(character);
}

Codeset::Codeset(const std::string& name) : name_(name) {
  if (name.empty()) return;
  toCodeset_ = ::iconv_open(name.c_str(), "UTF-32LE");
  fromCodeset_ = ::iconv_open("UTF-32LE", name.c_str());
  // Both directions are needed; if only one opens, bytes pass through and the destructor still
  // closes that one.
  known_ = toCodeset_ != kNone && fromCodeset_ != kNone;
  if (!known_) return;
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  std::string utf32;
  for (char b : ascii) AppendUtf32(utf32, static_cast<char32_t>(b));
  std::string there;
  std::size_t consumed = 0;
  // A codeset such as UTF-16 fails this comparison, since each character takes two bytes there,
  // and then even plain ASCII goes through iconv.
  asciiSame_ = Convert(toCodeset_, utf32, there, consumed) && there == ascii;
}

Codeset::~Codeset() {
  if (toCodeset_ != kNone) ::iconv_close(toCodeset_);
  if (fromCodeset_ != kNone) ::iconv_close(fromCodeset_);
}

bool Codeset::Convert(iconv_t descriptor, std::string_view in, std::string& out,
                      std::size_t& consumed) {
  ::iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  char* inAt = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char buffer[256];
  bool ok = true;
  while (inLeft > 0) {
    char* outAt = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t r = ::iconv(descriptor, &inAt, &inLeft, &outAt, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    // E2BIG only means that the buffer is full, so the loop goes on with it emptied: 100 ASCII
    // letters to UTF-32LE come out as 256 bytes, then 144.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // ReadByte needs this to tell a character cut short (EINVAL) from bytes that are wrong.
      lastError_ = errno;
      ok = false;
      break;
    }
  }
  consumed = in.size() - inLeft;
  if (ok) {
    // Back to the initial shift state at the end (codesets with shift sequences).
    char* outAt = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(descriptor, nullptr, nullptr, &outAt, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
  }
  return ok;
}

std::optional<std::string> Codeset::FromCp850(std::string_view cp850) {
  if (!known_ || (asciiSame_ && IsAscii(cp850))) return std::string(cp850);
  std::string utf32;
  utf32.reserve(cp850.size() * 4);
  for (char b : cp850) AppendUtf32(utf32, Cp850TextCharacter(static_cast<std::uint8_t>(b)));
  std::string out;
  std::size_t consumed = 0;
  if (!Convert(toCodeset_, utf32, out, consumed)) return std::nullopt;
  return out;
}

std::string Codeset::ToCp850(std::string_view text, char standIn, bool* exact) {
  if (exact != nullptr) *exact = true;
  if (!known_ || (asciiSame_ && IsAscii(text))) return std::string(text);
  std::string cp850;
  auto standInFor = [&] {
    cp850.push_back(standIn);
    if (exact != nullptr) *exact = false;
  };
  while (!text.empty()) {
    std::string utf32;
    std::size_t consumed = 0;
    const bool whole = Convert(fromCodeset_, text, utf32, consumed);
    for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
      const int byte = Cp850FromTextCharacter(Utf32At(utf32, i));
      if (byte < 0) {
        standInFor();
      } else {
        cp850.push_back(static_cast<char>(byte));
      }
    }
    if (whole) break;
    // A byte that starts no character of the codeset: one stand-in, and on after it.
    standInFor();
    text.remove_prefix(consumed + 1);
  }
  return cp850;
}

std::optional<std::string> Codeset::Encode(char32_t character) {
  if (!known_) return std::nullopt;
  std::string utf32;
  AppendUtf32(utf32, character);
  std::string out;
  std::size_t consumed = 0;
  if (!Convert(toCodeset_, utf32, out, consumed)) return std::nullopt;
  return out;
}

std::optional<char32_t> Codeset::ReadByte(std::uint8_t byte) {
  // With bytes pending, even an ASCII byte must go through iconv, as it may break off the
  // character under way.
  if (!known_ || (asciiSame_ && byte < 0x80 && pending_.empty())) return byte;
  pending_.push_back(static_cast<char>(byte));
  std::string utf32;
  std::size_t consumed = 0;
  if (Convert(fromCodeset_, pending_, utf32, consumed)) {
    pending_.clear();
    if (utf32.size() < 4) return std::nullopt;  // a shift sequence, no character
    return Utf32At(utf32, utf32.size() - 4);
  }
  // A character cut short waits for its next byte; bytes that make no character go, and the
  // byte that broke them off starts afresh.
  constexpr std::size_t kLongestCharacter = 8;
  if (lastError_ == EINVAL && consumed == 0 && pending_.size() < kLongestCharacter)
    return std::nullopt;
  const bool alone = pending_.size() == 1;
  pending_.clear();
  // In UTF-8, C3 then A9 gives U+00E9, but C3 then 41 drops the C3 and reads 41 again as "A". The
  // second call starts with nothing pending, so it cannot recurse further.
  return alone ? std::nullopt : ReadByte(byte);
}

}  // namespace velmorant
