// The list screen: its cursor as a pure function of (cursor, length, key), its drawing as a whole
// screen, and the run that hands Enter to the caller and gives Escape back unchanged.
#include "editor/list_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "shell/key_name.h"
#include "support/screen_picture.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::ShowsPicture;
using testing::TestProgram;

// These two names are derived from the scan codes, so the tests type exactly what the program
// makes of the real keys.
const std::string kHome = KeyNameOf(Key::Extended(scan::kHome));
const std::string kEnd = KeyNameOf(Key::Extended(scan::kEnd));

struct StepCase {
  const char* label;
  std::size_t lines;
  ListCursor from;
  std::string key;
  ListCursor to;
};

TEST(ListCursorSteps, EachKeyMovesTheSelectionAndKeepsItInSight) {
  const StepCase cases[] = {
      {"down within the page", 40, {3, 0}, "DN", {4, 0}},
      {"down off the page scrolls one line", 40, {15, 0}, "DN", {16, 1}},
      {"down on the last line stays", 40, {39, 24}, "DN", {39, 24}},
      {"up on the first line stays", 40, {0, 0}, "UP", {0, 0}},
      {"up above the page scrolls one line", 40, {10, 10}, "UP", {9, 9}},
      {"page down keeps the row on the screen", 40, {2, 0}, "PGDN", {18, 16}},
      {"page down at the end stops on the last page", 40, {20, 16}, "PGDN", {36, 24}},
      {"page down on the last page goes to the last line", 40, {30, 24}, "PGDN", {39, 24}},
      {"page up keeps the row on the screen", 40, {36, 24}, "PGUP", {20, 8}},
      {"page up near the start goes to the first page", 40, {20, 8}, "PGUP", {4, 0}},
      {"page up on the first page goes to line 1", 40, {5, 0}, "PGUP", {0, 0}},
      {"home", 10000, {5000, 4990}, kHome, {0, 0}},
      {"end of a long list", 10000, {0, 0}, kEnd, {9999, 9984}},
      {"end of a list shorter than a page", 5, {1, 0}, kEnd, {4, 0}},
      {"page down in a short list", 5, {1, 0}, "PGDN", {4, 0}},
      {"another key changes nothing", 40, {7, 2}, "x", {7, 2}},
      {"an empty list has nothing to select", 0, {0, 0}, "DN", {0, 0}},
      {"a cursor beyond a shortened list comes back onto it", 3, {30, 20}, "x", {2, 0}},
  };
  for (const StepCase& c : cases) EXPECT_EQ(StepList(c.from, c.lines, c.key), c.to) << c.label;
}

// Random keys on lists of every length around a page: the selection stays on the list and in
// sight, the page is never scrolled past the last line, and Home / End reach the ends.
TEST(ListCursorSteps, RandomKeysKeepTheSelectionOnTheListAndInSight) {
  // The fixed seed gives the same keys in every run, so a failure can be repeated.
  std::mt19937 random(20261225);
  const std::vector<std::string> keys = {"UP", "DN", "PGUP", "PGDN", kHome, kEnd, "x"};
  // The lengths cover the empty list, a single line, one less and one more than a page of 16, two
  // pages and a line, and a list long enough to scroll freely.
  for (std::size_t lines : {0u, 1u, 15u, 16u, 17u, 33u, 1000u}) {
    ListCursor c;
    for (int step = 0; step < 5000; ++step) {
      const std::string& key = keys[random() % keys.size()];
      const ListCursor before = c;
      c = StepList(c, lines, key);
      // Both numbers are unsigned, so a plain subtraction would wrap to a huge value for a list
      // shorter than a page. With 17 lines the last top is 1, with 15 it is 0.
      const std::size_t lastTop = lines > kListRows ? lines - kListRows : 0;
      // An empty list has no valid selection, so the bounds below cannot hold for it. The cursor
      // must stay at its initial value whatever the key.
      if (lines == 0) {
        ASSERT_EQ(c, ListCursor{});
        continue;
      }
      // These four bounds hold after each key: the selection is a line of the list, it lies within
      // the 16 lines from the top, and the page shows no blank rows that scrolling back could
      // fill.
      ASSERT_LT(c.selected, lines) << lines << " " << key;
      ASSERT_LE(c.top, c.selected) << lines << " " << key;
      ASSERT_LT(c.selected, c.top + kListRows) << lines << " " << key;
      ASSERT_LE(c.top, lastTop) << lines << " " << key;
      // Home, End and the single steps have one exact result each. The page keys are held only to
      // the bounds above; their exact moves are in the table of the previous test.
      if (key == kHome) {
        ASSERT_EQ(c, ListCursor{});
      } else if (key == kEnd) {
        ASSERT_EQ(c, (ListCursor{lines - 1, lastTop}));
      } else if (key == "DN") {
        ASSERT_EQ(c.selected, std::min(before.selected + 1, lines - 1));
      } else if (key == "UP") {
        ASSERT_EQ(c.selected, before.selected > 0 ? before.selected - 1 : 0);
      }
    }
  }
}

// A longer text is cut to the width as well, because resizing works both ways.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The lines alternate between two memos, and user, bank and sound cycle at their own lengths. Line
// index 17, for example, is memo 10, user 2, bank 2, sound 2, named "Sound 18". Each row of a
// picture can thus be derived from its index.
ListView SampleList(std::size_t count) {
  ListView view;
  view.title = "Duplicates";
  view.heading = "Sounds of equal data in 2 memos: 1 groups, " + std::to_string(count) + " sounds";
  for (std::size_t i = 0; i < count; ++i) {
    ListLine line;
    line.memo = i % 2 == 0 ? 1 : 10;
    // The long path does not fit the File column, which shows its end behind two dots,
    // "..long-name.tm", 14 characters in all.
    line.file = i % 2 == 0 ? "A.tm" : "backups/2026/very-long-name.tm";
    line.user = 1 + static_cast<int>(i % 2);
    line.bank = 1 + static_cast<int>(i % 16);
    line.sound = 1 + static_cast<int>(i % 8);
    line.name = "Sound " + std::to_string(i + 1);
    line.name.resize(16, ' ');
    line.about = "group 1: " + std::to_string(count) + " sounds";
    view.lines.push_back(line);
  }
  return view;
}

TEST(ListScreenDrawing, ShowsTheHeadingTheLinesInSightTheSelectionAndThePosition) {
  TestProgram t;
  ListView view = SampleList(20);
  view.lines[3].memo = 0;  // a file that is not loaded: no memo number
  view.lines[3].file = "B.tm";
  view.cursor = {17, 2};
  DrawListScreen(t.program, view);
  EXPECT_TRUE(ShowsPicture(t.console.Screen(), R"(
 Velmorant 1.0                            │    Duplicates    │  Date:07.03.2026
│ Sounds of equal data in 2 memos: 1 groups, 20 sounds                         │
│ Memo File           Place   Name              About                          │
│    1 A.tm           1 03 3  Sound 3           group 1: 20 sounds             │
│      B.tm           2 04 4  Sound 4           group 1: 20 sounds             │
│    1 A.tm           1 05 5  Sound 5           group 1: 20 sounds             │
│   10 ..long-name.tm 2 06 6  Sound 6           group 1: 20 sounds             │
│    1 A.tm           1 07 7  Sound 7           group 1: 20 sounds             │
│   10 ..long-name.tm 2 08 8  Sound 8           group 1: 20 sounds             │
│    1 A.tm           1 09 1  Sound 9           group 1: 20 sounds             │
│   10 ..long-name.tm 2 10 2  Sound 10          group 1: 20 sounds             │
│    1 A.tm           1 11 3  Sound 11          group 1: 20 sounds             │
│   10 ..long-name.tm 2 12 4  Sound 12          group 1: 20 sounds             │
│    1 A.tm           1 13 5  Sound 13          group 1: 20 sounds             │
│   10 ..long-name.tm 2 14 6  Sound 14          group 1: 20 sounds             │
│    1 A.tm           1 15 7  Sound 15          group 1: 20 sounds             │
│   10 ..long-name.tm 2 16 8  Sound 16          group 1: 20 sounds             │
│    1 A.tm           1 01 1  Sound 17          group 1: 20 sounds             │
│   10 ..long-name.tm 2 02 2  Sound 18          group 1: 20 sounds             │
├──────────────────────────────────────────────────────────────────────────────┤
│ Line 18 of 20                                                                │
 ESC=Back  ENTER=Go to  UP/DN  PgUP/DN  HOME/END



colours: .=7/0 T=0/7 C=0/4
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
..CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC.
................................................................................
................................................................................
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
}

// A list whose lines are texts of their own (the change history's), with its own column
// titles: each text drawn as it is, cut at the frame.
TEST(ListScreenDrawing, LinesOfTheirOwnTextAndColumnTitles) {
  TestProgram t;
  ListView view = SampleList(2);
  view.columnTitles = "When             What";
  // The text has 42 characters, 60 dashes and a bar, far more than the 77 columns between the
  // leading blank and the frame. The bar at its end must be cut off, and column 80 must still show
  // the frame.
  view.lines[0].text = "07.03.2026 10:15 Insert Sound, A.tm 1 03 2" + std::string(60, '-') + "|";
  DrawListScreen(t.program, view);
  EXPECT_EQ(t.Row(3, 2, 79), Padded(" When             What", 78));
  EXPECT_EQ(
      t.Row(4, 2, 80),
      " " + ("07.03.2026 10:15 Insert Sound, A.tm 1 03 2" + std::string(60, '-')).substr(0, 77) +
          "\xb3");
  EXPECT_EQ(t.Row(5, 3, 27), "  10 ..long-name.tm 2 02 ") << "a line without a text of its own";
}

TEST(ListScreenDrawing, AnEmptyListSaysSo) {
  TestProgram t;
  ListView view = SampleList(0);
  // The frame is drawn with its list rows blank, and "No entries" takes the place of the line
  // count on row 21.
  DrawListScreen(t.program, view);
  EXPECT_EQ(t.Row(4), "\xb3" + std::string(78, ' ') + "\xb3");
  EXPECT_EQ(t.Row(21, 3, 12), "No entries");
}

// Enter hands the selected line to the caller, who may keep the list up (here: drop the line)
// or leave; Escape leaves without a choice.
TEST(ListScreenRun, EnterGoesToTheCallerAndEscapeLeaves) {
  TestProgram t;
  // With 30 lines there is room to page down and to drop two lines before the last one is chosen.
  ListView view = SampleList(30);
  std::vector<std::size_t> chosen;
  // A picture is kept for each key the list waits for. The seven keys up to the last Enter give
  // the seven messages compared below.
  t.console.keepSnapshots = true;
  t.console.Type({"DN", "DN", "RET", "PGDN", "RET", "END", "RET", "ESC", "RET"});
  t.Call([&](Program& p) {
    // The caller gets the view itself and may change it while the list is up. After each drop the
    // list goes on with the shorter view: index 2 is dropped from 30 lines, page down leads to 18,
    // that is dropped from 29, and End then finds 27. This is the last line, so the callback
    // leaves.
    RunListScreen(p, view, [&](ListView& v, std::size_t line) {
      chosen.push_back(line);
      if (line + 1 == v.lines.size()) return AfterChoice::kLeave;
      v.lines.erase(v.lines.begin() + static_cast<std::ptrdiff_t>(line));
      v.message = "Dropped line" + std::to_string(line + 1);
      return AfterChoice::kStay;
    });
  });
  // The caller's message stands until the next key: at the key after each Enter, not later.
  std::vector<std::string> messages;
  for (const TextScreen& s : t.console.snapshots) messages.push_back(s.Text(23, 1, 14));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "              ", "              ", "              ", "Dropped line3 ",
                          "              ", "Dropped line19", "              "}));
  // Each Enter after an erased line: 30 lines, then 29, then 28 (End: the last, 27).
  EXPECT_EQ(chosen, (std::vector<std::size_t>{2, 18, 27}));
  // The last Enter was left for the edit screen: nothing read it.
  EXPECT_EQ(t.console.PendingKeys(), 2u);
}

TEST(ListScreenRun, ShowPlacesMovesTheCursorOnEnterAndLeavesItOnEscape) {
  struct Case {
    const char* label;
    std::vector<std::string> keys;
    Position cursor;
  };
  const Case cases[] = {
      {"Enter on line 3", {"DN", "DN", "RET"}, {1, 1, 3, 3}},
      {"Escape after moving", {"DN", "DN", "ESC"}, {2, 1, 4, 5}},
      // A line of a file that is not loaded has no place to go to; the list stays up.
      {"Enter on a line without a loaded place",
       {"DN", "DN", "DN", "RET", "UP", "RET"},
       {1, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    TestProgram t;
    // The starting place matches none of the listed lines, so any move by Enter shows, and Escape
    // must give back exactly this place.
    t.state.editor.MoveTo({2, 1, 4, 5});
    ListView view = SampleList(5);
    // Memo 0 marks a line whose file is not loaded. In the third case Enter on it does nothing,
    // and the same list takes the following UP and Enter, which lead to the line above.
    view.lines[3].memo = 0;
    t.console.Type(c.keys);
    t.Call([&](Program& p) { ShowPlaces(p, view); });
    EXPECT_EQ(Position(t.state.editor), c.cursor) << c.label;
    // That no key is left also shows the list stayed up: had the first Enter of the third case
    // closed it, two keys would still be waiting.
    EXPECT_EQ(t.console.PendingKeys(), 0u) << c.label;
  }
}

}  // namespace
}  // namespace velmorant
