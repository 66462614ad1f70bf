// Whatever bytes a terminal sent before (any byte string, with gaps where the data says so),
// the keys typed after a pause all arrive: the decoder never waits for more of a broken
// sequence, a paste or an escape sequence once nothing more comes.
//
// Input: the terminal's bytes; a byte 0xFF followed by 0xFE stands for a gap (a 0xFF alone is
// a byte like any other). After the last byte comes a gap, then a fixed run of probe keys,
// which must come out exactly.

#include <curses.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_program.h"
#include "platform/terminal/key_decoder.h"

using namespace velmorant;

namespace {

std::vector<Key> FeedBytes(KeyDecoder& decoder, const std::string& bytes) {
  std::vector<Key> out;
  for (char b : bytes) {
    auto keys = decoder.Feed(TerminalInput::Byte(static_cast<std::uint8_t>(b)));
    out.insert(out.end(), keys.begin(), keys.end());
  }
  return out;
}

std::vector<Key> Gap(KeyDecoder& decoder) {
  std::vector<Key> out;
  for (int i = 0; i < 4 && decoder.Pending(); ++i) {
    auto keys = decoder.Flush();
    out.insert(out.end(), keys.begin(), keys.end());
  }
  FUZZ_CHECK(!decoder.Pending());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFE) {
      (void)Gap(decoder);
      ++i;
      continue;
    }
    (void)decoder.Feed(TerminalInput::Byte(data[i]));
  }
  (void)Gap(decoder);

  // Typed after the pause: letters, Enter, a UTF-8 ä, a lone Escape, a cursor key, a curses
  // key code, a Latin-1 §, a paste, Backspace.
  std::vector<Key> keys = FeedBytes(decoder, "x\r\xc3\xa4\x1b");
  for (const Key& k : Gap(decoder)) keys.push_back(k);
  for (const Key& k : FeedBytes(decoder, "\x1b[B")) keys.push_back(k);
  for (const Key& k : decoder.Feed(TerminalInput::KeyCode(KEY_DOWN))) keys.push_back(k);
  for (const Key& k : FeedBytes(decoder, "\xa7")) keys.push_back(k);
  for (const Key& k : Gap(decoder)) keys.push_back(k);
  for (const Key& k : FeedBytes(decoder, "\x1b[200~ab\r\x1b[201~\x7f")) keys.push_back(k);
  const std::vector<Key> expected = {Key::Char('x'), Key::Char(13),     Key::Char(0x84),
                                     Key::Char(27),  Key::Extended(80), Key::Extended(80),
                                     Key::Char(245), Key::Paste("ab"),  Key::Char(8)};
  FUZZ_CHECK(keys == expected);
  FUZZ_CHECK(!decoder.Pending());
  return 0;
}
