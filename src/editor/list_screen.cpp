/*
 * Shows a list of places, sixteen lines at a time, and lets the keys move a selection through it.
 * RunListScreen is the loop: it settles the cursor, draws, reads a key, lets ListKey turn that key
 * into an action and hands a chosen line to the caller's function. The cursor, lines and message
 * live in the ListView, which the caller may rewrite between two rounds. For that reason the
 * cursor goes through Settled before it is used as an index.
 */
#include "editor/list_screen.h"

#include <algorithm>
#include <cstdio>

#include "shell/key_name.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/program.h"

namespace velmorant {

namespace {

// Row 2 the heading, row 3 the column titles, rows 4 to 19 the lines, row 21 the position.
constexpr int kHeadingRow = 2;
constexpr int kColumnsRow = 3;
constexpr int kFirstLineRow = 4;
constexpr int kPositionRow = 21;
constexpr int kLeftColumn = 3;
constexpr int kInnerWidth = kScreenColumns - kLeftColumn;  // columns 3 to 79

// The columns of a line: memo (4, right-aligned), file (14), place (6), name (16), about.
constexpr std::size_t kMemoWidth = 4;
constexpr std::size_t kFileWidth = 14;
constexpr std::size_t kPlaceWidth = 6;
constexpr std::size_t kNameWidth = 16;

// Ties the row count in the header to the layout here: 4 + 16 - 1 = 19. Changing one without the
// other stops the build.
static_assert(kListRows == 16 && kFirstLineRow + kListRows - 1 == 19);

// The key name is built on the first call and kept, so the reference handed out stays valid.
const KeyName& HomeKey() {
  static const KeyName name = KeyNameOf(Key::Extended(scan::kHome));
  return name;
}
const KeyName& EndKey() {
  static const KeyName name = KeyNameOf(Key::Extended(scan::kEnd));
  return name;
}

std::string Fitted(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// A file name too long for its column keeps its end, where the file's own name stands.
std::string FileField(std::string_view file) {
  if (file.size() <= kFileWidth) return Fitted(file, kFileWidth);
  // The two dots count towards the width: a path of 20 characters becomes ".." and its last 12, 14
  // in all.
  return ".." + std::string(file.substr(file.size() - (kFileWidth - 2)));
}

// The widths and blanks must match kListColumnTitles: file starts at offset 5, place at 20, name
// at 28 and about at 46. That leaves 77 - 46 = 31 characters for about, and the rest is cut.
std::string LineText(const ListLine& line) {
  if (!line.text.empty()) return Fitted(line.text, kInnerWidth);
  std::string text;
  const std::string memo = line.memo != 0 ? std::to_string(line.memo) : std::string();
  text += std::string(kMemoWidth - std::min(kMemoWidth, memo.size()), ' ') + memo + ' ';
  text += FileField(line.file) + ' ';
  text +=
      Fitted(line.sound != 0 ? SoundPlaceText(line.user, line.bank, line.sound) : "", kPlaceWidth) +
      "  ";
  text += Fitted(line.name, kNameWidth) + "  ";
  text += line.about;
  return Fitted(text, kInnerWidth);
}

// Keeps the selection on the list and in sight, and no more blank rows below the last line
// than the list's length makes necessary.
ListCursor Settled(ListCursor c, std::size_t lineCount) {
  if (lineCount == 0) return {};
  const std::size_t rows = kListRows;
  // With 40 lines the last top is 40 - 16 = 24, so the end of the list fills the screen. A list of
  // 16 lines or fewer never scrolls.
  const std::size_t lastTop = lineCount > rows ? lineCount - rows : 0;
  c.selected = std::min(c.selected, lineCount - 1);
  c.top = std::min(c.top, lastTop);
  // The top follows the selection, not the reverse. With selection 20 and top 0 the top becomes 20
  // - 16 + 1 = 5, which puts the selected line on the bottom row.
  if (c.selected < c.top) c.top = c.selected;
  if (c.selected >= c.top + rows) c.top = c.selected - rows + 1;
  return c;
}

}  // namespace

// Worked out from the line's four numbers on each call. An empty answer is what makes ShowPlaces
// stay on the list.
std::optional<Position> ListLine::LoadedPlace() const {
  const Position at{memo, user, bank, sound};
  if (!IsLoadableMemo(memo) || !at.IsOneSound()) return std::nullopt;
  return at;
}

// The range tests stand before the table access, so a number past memoCount gives false without
// being used as an index.
bool HoldsFile(const MemoTable& table, int memo) {
  return IsLoadableMemo(memo) && memo <= table.memoCount &&
         !table.memos[static_cast<std::size_t>(memo)].fileName.empty();
}

std::string SoundPlaceText(int user, int bank, int sound) {
  // Three ints of at most 11 characters, two blanks and the closing zero make 36, so 40 bytes hold
  // any values.
  char text[40];
  std::snprintf(text, sizeof text, "%d %02d %d", user, bank, sound);
  return text;
}

ListCursor StepList(ListCursor c, std::size_t lineCount, std::string_view key) {
  // The list may have become shorter since the cursor was set, so the step starts from a valid
  // line.
  c = Settled(c, lineCount);
  if (lineCount == 0) return c;
  const std::size_t page = kListRows;
  if (key == keyname::kUp) {
    if (c.selected > 0) --c.selected;
  } else if (key == keyname::kDown) {
    // May go one past the last line; the Settled call at the end brings it back.
    ++c.selected;
  } else if (key == keyname::kPageUp) {
    // A page moves the lines in sight and the selection by the page's height, so the selected
    // row keeps its place on the screen until the list's start or end is reached.
    c.top = c.top > page ? c.top - page : 0;
    // The comparison comes before the subtraction because the indexes are unsigned and would wrap
    // below zero.
    c.selected = c.selected > page ? c.selected - page : 0;
  } else if (key == keyname::kPageDown) {
    c.top += page;
    c.selected += page;
  } else if (key == HomeKey()) {
    c = {};
  } else if (key == EndKey()) {
    c.selected = lineCount - 1;
    // Deliberately too large: Settled cuts it to the last top, 24 for a list of 40 lines.
    c.top = lineCount;
  }
  return Settled(c, lineCount);
}

ListAction ListKey(ListView& view, std::string_view key) {
  if (key == keyname::kEscape) return ListAction::kLeave;
  // On an empty list Enter asks for nothing, so the caller's function is not given a line that
  // does not exist.
  if (key == keyname::kReturn) return view.lines.empty() ? ListAction::kNone : ListAction::kChoose;
  view.cursor = StepList(view.cursor, view.lines.size(), key);
  return ListAction::kNone;
}

void DrawListScreen(Platform& p, const ListView& view) {
  const std::string keyHelp = " ESC=Back  " + view.enterHelp + "  UP/DN  PgUP/DN  HOME/END";
  TitleBar(p, view.title, keyHelp, "");
  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Locate(kHeadingRow, kLeftColumn);
  s.Write(Fitted(view.heading, kInnerWidth));
  s.Locate(kColumnsRow, kLeftColumn);
  s.Write(Fitted(view.columnTitles, kInnerWidth));

  // The view is const here, so a settled copy is used and a cursor past the end still draws
  // existing lines.
  const ListCursor c = Settled(view.cursor, view.lines.size());
  for (int row = 0; row < kListRows; ++row) {
    const std::size_t index = c.top + static_cast<std::size_t>(row);
    if (index >= view.lines.size()) break;
    s.SetColour(index == c.selected ? colour::kCurrent : colour::kPlain);
    s.Locate(kFirstLineRow + row, kLeftColumn);
    s.Write(LineText(view.lines[index]));
  }
  s.SetColour(colour::kPlain);
  s.Locate(kPositionRow, kLeftColumn);
  if (view.lines.empty()) {
    s.Write("No entries");
  } else {
    s.Write("Line" + NumberText(static_cast<long long>(c.selected) + 1) + " of" +
            NumberText(static_cast<long long>(view.lines.size())));
  }
  if (!view.message.empty()) MessageLine(p, view.message);
}

void RunListScreen(Program& p, ListView& view, const ChooseLine& choose) {
  while (true) {
    // Stored back into the view because Enter passes view.cursor.selected on without another
    // StepList, and the last choice may have shortened the list.
    view.cursor = Settled(view.cursor, view.lines.size());
    DrawListScreen(p, view);
    const KeyName key = ReadKey(p);
    // Cleared before the choice is made, so a message set by `choose` survives the next drawing
    // and goes with the key after it.
    view.message.clear();
    const ListAction action = ListKey(view, key);
    if (action == ListAction::kLeave) return;
    if (action == ListAction::kChoose && choose(view, view.cursor.selected) == AfterChoice::kLeave)
      return;
  }
}

void ShowPlaces(Program& p, ListView& view) {
  RunListScreen(p, view, [&p](ListView& v, std::size_t line) {
    const std::optional<Position> place = v.lines[line].LoadedPlace();
    if (!place) return AfterChoice::kStay;
    p.state.editor.MoveTo(*place);
    return AfterChoice::kLeave;
  });
}

}  // namespace velmorant
