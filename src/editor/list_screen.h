#pragma once
// The list screen: answers that have several places (all hits of a search, groups of equal
// sounds, the comparison of two memos, and lists still to come) shown one line per place.
//
// A list is a ListView: a title, a heading with the list's counts, and ListLines. Each line
// names a place by its file (the loaded memo's file name, or a path relative to the working
// folder for a file that is not loaded), user, bank and sound, with the sound's name and a
// text saying what the list is about at that place; a line of a loaded memo also carries the
// memo's number (LoadedPlace). `tag` is the caller's own number for the line (an entry of the
// journal, say), which the screen never looks at. A list whose lines say more than these
// columns hold (the change history) gives each line a `text` of its own, drawn as it is, and
// the view its own column titles.
//
// The screen is a pure model with a drawing beside it:
//   StepList(cursor, lineCount, key) -> cursor: Up, Down, Page Up, Page Down, Home and End;
//   ListKey(view, key) -> what the key asks for: nothing, choose the line, or leave;
//   DrawListScreen(platform, view): the frame, the heading, the visible lines, the position.
// Drawing touches only the kListRows lines in sight, so a key costs the same whatever the
// list's length.
//
// RunListScreen shows a list until Escape; Enter hands the selected line to the caller's
// `choose`, which does what the list is for (move the cursor there, undo that change, load
// that file) and answers whether the list stays up. ShowPlaces is the common case: Enter on a
// line of a loaded memo puts the editor's cursor on that place and leaves.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "store/position.h"

namespace velmorant {

struct Program;
struct MemoTable;

struct ListLine {
  int memo = 0;      // the loaded memo the place is in; 0 for a place in a file not loaded
  std::string file;  // the memo's file name, or a path relative to the working folder
  int user = 0;      // the place in the file; 0 where the line names no sound
  int bank = 0;
  int sound = 0;
  std::string name;   // the sound's name (code page 850)
  std::string about;  // what the list says about this place ("group 2 of 3", "only here")
  std::string text;   // when not empty, drawn instead of the columns above
  std::size_t tag = 0;

  // The place in a loaded memo that Enter can move the editor's cursor to, if the line has one.
  std::optional<Position> LoadedPlace() const;
};

// The selected line and the first line in sight. For an empty list both are 0.
struct ListCursor {
  std::size_t selected = 0;
  std::size_t top = 0;
  bool operator==(const ListCursor&) const = default;
};

// Rows of the screen that hold lines of the list.
inline constexpr int kListRows = 16;
inline constexpr std::string_view kListColumnTitles =
    "Memo File           Place   Name              About";

struct ListView {
  std::string title;                      // the short title in the box of row 1 ("Duplicates")
  std::string heading;                    // row 2: what is listed, with its counts
  std::string enterHelp = "ENTER=Go to";  // what Enter does, for the key-help line
  // Row 3: the titles over the lines; the columns of memo, file, place, name and about.
  std::string columnTitles = std::string(kListColumnTitles);
  std::vector<ListLine> lines;
  ListCursor cursor;
  // What the message area says (an answer of `choose`, below); RunListScreen clears it once
  // the next key has been read.
  std::string message;
};

// The cursor after one key on a list of `lineCount` lines; keys other than the six cursor keys
// leave it as it is. The selection stays on the list (no wrap-around) and in sight.
ListCursor StepList(ListCursor cursor, std::size_t lineCount, std::string_view key);

enum class ListAction { kNone, kChoose, kLeave };
// One key on the list: moves its cursor; Enter on a line asks to choose it, Escape to leave.
ListAction ListKey(ListView& view, std::string_view key);

// The list on the whole screen.
void DrawListScreen(Platform& p, const ListView& view);

enum class AfterChoice { kLeave, kStay };
using ChooseLine = std::function<AfterChoice(ListView& view, std::size_t line)>;
// Shows the list until Escape, or until `choose` answers kLeave for the line Enter was pressed
// on. `choose` may change the view (its lines, its heading) when it answers kStay.
void RunListScreen(Program& p, ListView& view, const ChooseLine& choose);
// Enter on a line of a loaded memo moves the editor's cursor to its place and leaves; Enter on
// a line without one does nothing. Escape leaves the cursor where it was.
void ShowPlaces(Program& p, ListView& view);

// The place as the messages write it: "1 03 2" (user, bank in two digits, sound).
std::string SoundPlaceText(int user, int bank, int sound);
// A memo the lists can read: one of 1 to `memoCount` that holds a memory file.
bool HoldsFile(const MemoTable& table, int memo);

}  // namespace velmorant
