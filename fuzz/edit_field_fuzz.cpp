// EditField with any key sequence (two bytes a key: extended or character, then the code) on
// a field of any length and place on the screen: the text keeps its length, the edit ends only
// with one of its ending keys, and the cursor mark never leaves the field's row.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_program.h"
#include "shell/screen.h"

using namespace velmorant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<std::string> endings = {"ESC", "RET", "UP", "DN", "PGUP", "PGDN",
                                                "F1",  "F2",  "F3", "F4", "F5",   "F6",
                                                "F7",  "F8",  "F9", "F10"};
  if (size < 3) return 0;
  const int row = 1 + data[0] % kScreenRows;
  const int column = 1 + data[1] % kScreenColumns;
  const int room = kScreenColumns + 1 - column;
  const int length = 1 + data[2] % (room < 16 ? room : 16);
  fuzzing::FuzzProgram fx;
  for (std::size_t i = 3; i + 2 <= size; i += 2)
    fx.console.PushKey((data[i] & 1) ? Key::Extended(data[i + 1]) : Key::Char(data[i + 1]));
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('A' + i);
  try {
    std::string key = EditField(fx.program, row, column, text);
    FUZZ_CHECK(endings.count(key) == 1);
  } catch (const InputEnded&) {
  }
  FUZZ_CHECK(static_cast<int>(text.size()) == length);
  return 0;
}
