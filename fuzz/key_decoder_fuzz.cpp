// The terminal key decoder on any stream of bytes, characters and curses key codes (three bytes
// an input: the kind and gap bits, then a 16-bit value; bit 0 a key code, else bit 2 a byte,
// else a character; bit 1 a gap after it): every key it gives is a character, an extended key
// or a paste of printable text, never Ctrl-C or NUL, and a gap always ends what is under way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_program.h"
#include "platform/terminal/key_decoder.h"

using namespace velmorant;

namespace {
void CheckKeys(const std::vector<Key>& keys) {
  for (const Key& key : keys) {
    if (key.paste) {
      FUZZ_CHECK(key.ch == 0 && key.scan == 0);
      FUZZ_CHECK(key.text.size() <= KeyDecoder::kPasteLimit);
      for (char c : key.text) {
        const auto b = static_cast<std::uint8_t>(c);
        FUZZ_CHECK(b >= 32 && b != 127);
      }
      continue;
    }
    FUZZ_CHECK(key.text.empty());
    FUZZ_CHECK((key.ch != 0) != (key.scan != 0));
    FUZZ_CHECK(key.ch != 3);
  }
}

// Flushes until nothing is under way; each flush ends one thing, so a few always do.
void Gap(KeyDecoder& decoder) {
  for (int i = 0; i < 4 && decoder.Pending(); ++i) CheckKeys(decoder.Flush());
  FUZZ_CHECK(!decoder.Pending());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const std::uint32_t value = data[i + 1] | static_cast<std::uint32_t>(data[i + 2]) << 8;
    TerminalInput input = TerminalInput::Character(static_cast<char32_t>(value));
    if (data[i] & 1) {
      input = TerminalInput::KeyCode(static_cast<int>(value));
    } else if (data[i] & 4) {
      input = TerminalInput::Byte(static_cast<std::uint8_t>(value));
    }
    CheckKeys(decoder.Feed(input));
    if (data[i] & 2) Gap(decoder);
  }
  Gap(decoder);
  return 0;
}
