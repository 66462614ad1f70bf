// The terminal key decoder on any stream of characters and curses key codes (three bytes an
// input: the kind and flush bit, then a 16-bit value): every key it gives is a character or an
// extended key, never Ctrl-C or NUL, and a flush always ends what is under way.

#include <cstddef>
#include <cstdint>

#include "fuzz_program.h"
#include "platform/key_decoder.h"

using namespace velmorant;

namespace {
void CheckKey(const std::optional<Key>& key) {
  if (!key) return;
  FUZZ_CHECK((key->ch != 0) != (key->scan != 0));
  FUZZ_CHECK(key->ch != 3);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    std::uint32_t value = data[i + 1] | static_cast<std::uint32_t>(data[i + 2]) << 8;
    TerminalInput input = (data[i] & 1) ? TerminalInput::KeyCode(static_cast<int>(value))
                                        : TerminalInput::Character(static_cast<char32_t>(value));
    CheckKey(decoder.Feed(input));
    if ((data[i] & 2) && decoder.Pending()) {
      CheckKey(decoder.Flush());
      FUZZ_CHECK(!decoder.Pending());
    }
  }
  CheckKey(decoder.Flush());
  FUZZ_CHECK(!decoder.Pending());
  return 0;
}
