// The list screen on any keys over a list of any length up to 1,100 lines: the selection stays
// on the list and in sight, Home and End reach its ends, Enter asks for a choice only on a
// line, and the drawn frame marks the selected line and names it on row 21.
// Input: two bytes of length, then one key per byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/list_screen.h"
#include "fuzz_program.h"
#include "shell/key_name.h"
#include "shell/palette.h"

using namespace velmorant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::FuzzProgram* fp = new fuzzing::FuzzProgram;
  static const std::vector<std::string> keys = {"UP",
                                                "DN",
                                                "PGUP",
                                                "PGDN",
                                                KeyNameOf(Key::Extended(scan::kHome)),
                                                KeyNameOf(Key::Extended(scan::kEnd)),
                                                "RET",
                                                "ESC",
                                                "x"};
  if (size < 2) return 0;
  const std::size_t count = (data[0] | (data[1] << 8)) % 1101;
  ListView view;
  view.title = "Fuzz";
  view.lines.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    view.lines[i].memo = 1;
    view.lines[i].user = 1;
    view.lines[i].bank = 1 + static_cast<int>(i % 16);
    view.lines[i].sound = 1 + static_cast<int>(i % 8);
    view.lines[i].name = std::to_string(i);
  }
  const std::size_t lastTop = count > kListRows ? count - kListRows : 0;
  for (std::size_t k = 2; k < size; ++k) {
    const std::string& key = keys[data[k] % keys.size()];
    const ListAction action = ListKey(view, key);
    const ListCursor c = view.cursor;
    FUZZ_CHECK(action == (key == "ESC"                ? ListAction::kLeave
                          : key == "RET" && count > 0 ? ListAction::kChoose
                                                      : ListAction::kNone));
    if (count == 0) {
      FUZZ_CHECK(c == ListCursor{});
      continue;
    }
    FUZZ_CHECK(c.selected < count && c.top <= c.selected && c.selected < c.top + kListRows);
    FUZZ_CHECK(c.top <= lastTop);
    if (key == keys[4]) FUZZ_CHECK(c == ListCursor{});
    if (key == keys[5]) FUZZ_CHECK(c.selected == count - 1 && c.top == lastTop);
  }
  DrawListScreen(fp->program, view);
  const TextScreen& s = fp->console.Screen();
  if (count > 0) {
    const int row = 4 + static_cast<int>(view.cursor.selected - view.cursor.top);
    FUZZ_CHECK(s.At(row, 3).bg == colour::kCurrent.bg);
    FUZZ_CHECK(s.Text(21, 3).rfind("Line " + std::to_string(view.cursor.selected + 1) + " of " +
                                       std::to_string(count),
                                   0) == 0);
  }
  return 0;
}
