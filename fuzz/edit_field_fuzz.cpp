// The field editor with any key sequence (two bytes a key: extended, character or paste, then
// the code; a paste holds the code's byte as often as the first byte's upper bits say) on a
// field of any length and place on the screen.
//
// The pure editor takes every key of the input, an ending key starting the next edit on the
// edited text: the text keeps its length, the cursor stays in the field, and an ending key
// changes nothing. EditField then takes the same keys on the screen: it ends with the first
// ending key, with the text the pure editor had at that key, and leaves the text shown in the
// field's colour with no cursor mark.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_program.h"
#include "shell/field_editor.h"
#include "shell/screen.h"

using namespace velmorant;

namespace {

bool InField(const FieldState& field, std::size_t length) {
  if (field.text.size() != length) return false;
  if (length == 0) return field.position == 1;
  return field.position >= 1 && field.position <= static_cast<int>(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<std::string> endings = {"ESC", "RET", "UP", "DN", "PGUP", "PGDN",
                                                "F1",  "F2",  "F3", "F4", "F5",   "F6",
                                                "F7",  "F8",  "F9", "F10"};
  if (size < 3) return 0;
  const int row = 1 + data[0] % kScreenRows;
  const int column = 1 + data[1] % kScreenColumns;
  const int room = kScreenColumns + 1 - column;
  // 1 to 16 characters within the row; 255 makes a field of no length.
  const std::size_t length =
      data[2] == 255 ? 0 : static_cast<std::size_t>(1 + data[2] % (room < 16 ? room : 16));
  std::vector<Key> keys;
  for (std::size_t i = 3; i + 2 <= size; i += 2) {
    if (data[i] & 2) {
      keys.push_back(Key::Paste(std::string(data[i] >> 2, static_cast<char>(data[i + 1]))));
    } else {
      keys.push_back((data[i] & 1) ? Key::Extended(data[i + 1]) : Key::Char(data[i + 1]));
    }
  }
  std::string start;
  for (std::size_t i = 0; i < length; ++i) start += static_cast<char>('A' + i);

  FieldState field = StartField(start);
  std::optional<FieldStep> firstEnding;
  for (const Key& key : keys) {
    FieldStep step = EditFieldKey(field, key);
    FUZZ_CHECK(InField(step.state, length));
    if (step.ended) {
      FUZZ_CHECK(endings.count(*step.ended) == 1);
      FUZZ_CHECK(step.state == field);
      if (!firstEnding) firstEnding = step;
      field = StartField(step.state.text);
    } else {
      field = std::move(step.state);
    }
  }

  // The field needs only the console: the other services are made once.
  static fuzzing::FuzzProgram services;
  VirtualConsole console;
  Platform platform{console, services.files, services.drives, services.clock, services.printer};
  for (const Key& key : keys) console.PushKey(key);
  std::string text = start;
  std::optional<KeyName> ended;
  try {
    ended = EditField(platform, row, column, text);
  } catch (const InputEnded&) {
  }
  FUZZ_CHECK(text.size() == length);
  FUZZ_CHECK(ended.has_value() == firstEnding.has_value());
  if (!ended) return 0;
  FUZZ_CHECK(*ended == *firstEnding->ended);
  FUZZ_CHECK(text == firstEnding->state.text);
  const TextScreen& s = console.Screen();
  FUZZ_CHECK(s.Text(row, column, column + static_cast<int>(length) - 1) == text);
  for (int c = column; c < column + static_cast<int>(length); ++c)
    FUZZ_CHECK(s.At(row, c).fg == 7 && s.At(row, c).bg == 1);
  FUZZ_CHECK(s.Fg() == 7 && s.Bg() == 0);
  return 0;
}
