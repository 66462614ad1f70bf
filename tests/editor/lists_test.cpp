// The lists of the edit screen: all hits of the search (F9), sounds of equal data (F4) and the
// comparison of two memos (F5). Memory files only read, each by its four runs of records.
#include "editor/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/transfer_fixture.h"
#include "platform/devices/clock.h"
#include "platform/failure.h"
#include "shell/screen.h"

namespace velmorant {
namespace {

using namespace transfer_testing;

// Memos 1-3 and the file calls made.
struct ListsTest : ThreeMemosTest {
  static std::vector<Position> Places(const ListView& view) {
    std::vector<Position> places;
    for (const ListLine& line : view.lines) places.push_back(*line.LoadedPlace());
    return places;
  }
  void ExpectOnlyRead(std::size_t memosRead) {
    EXPECT_EQ(o.Count("open"), memosRead);
    EXPECT_EQ(o.Count("read"), 4 * memosRead) << "one read per quarter's records";
    EXPECT_EQ(o.Count("close"), memosRead);
    EXPECT_EQ(o.Count("write"), 0u);
    for (int memo = 1; memo <= 3; ++memo)
      EXPECT_EQ(TestProgram::ReadFile(t.Dir() / names[memo]), File(memo)) << names[memo];
  }
  // The text of the list screen's row while it waited for its first key.
  std::string ListRow(int row) const {
    return t.console.snapshots.empty() ? std::string() : t.console.snapshots.front().Text(row);
  }
};

// ---- All hits ----

TEST_F(ListsTest, AllHitsAreTheSearchsMatchesInScanOrder) {
  NameAt(t.state, 1, 1, 1, 1) = "Grand PIANO     ";  // the very first sound
  NameAt(t.state, 1, 2, 9, 8) = "e-piano         ";
  NameAt(t.state, 2, 1, 1, 5) = "Pia no          ";    // an inner blank: no match
  NameAt(t.state, 2, 1, 2, 1) = "Pi\x84no          ";  // a letter with a diacritic: no match
  NameAt(t.state, 3, 2, 16, 8) = "pIaNo 2         ";   // the very last sound
  t.state.editor.searchText = "  piano         ";

  const ListView view = HitsList(t.state);
  const std::vector<Position> expected = {{1, 1, 1, 1}, {1, 2, 9, 8}, {3, 2, 16, 8}};
  EXPECT_EQ(Places(view), expected);
  EXPECT_EQ(view.heading, "Names holding \"piano\": 3");
  EXPECT_EQ(view.lines[1].file, "A.tm");
  EXPECT_EQ(view.lines[1].name, "e-piano         ");
  EXPECT_EQ(view.lines[2].about, "hit 3");

  // The same places, one by one, as Search and s find them (s after the last sound of the
  // last memo starts that memo again, so the walk ends at the first place found twice).
  std::vector<Position> searched;
  t.console.Type({"9", "RET"});
  HandleEditKey(p, "RET");
  while (t.state.editor.searchHit &&
         std::ranges::find(searched, Position(t.state.editor)) == searched.end()) {
    searched.push_back(t.state.editor);
    HandleEditKey(p, "s");
  }
  EXPECT_EQ(searched, expected);
  EXPECT_EQ(o.Count("open"), 0u) << "the names are in memory";
}

TEST_F(ListsTest, F9ListsTheHitsOfTheRememberedTextOrEndsTheSearchField) {
  NameAt(t.state, 2, 1, 3, 4) = "Bass one        ";
  NameAt(t.state, 3, 1, 1, 2) = "Slap bass       ";
  struct Case {
    const char* label;
    std::string remembered;
    std::vector<std::string> keys;  // after the key that starts it
    std::string start;              // the key handled by the edit screen
    Position cursor;                // afterwards
    bool listShown;
  };
  const Case cases[] = {
      {"F9 with a remembered text, Enter on line 2",
       "bass",
       {"DN", "RET"},
       "F9",
       {3, 1, 1, 2},
       true},
      {"F9 with a remembered text, Escape", "bass", {"DN", "ESC"}, "F9", {1, 1, 5, 5}, true},
      {"F9 ends the Search field", "", {"9", "bass", "F9", "RET"}, "RET", {2, 1, 3, 4}, true},
      {"F9 with a blank text asks; Enter there searches",
       "",
       {"bass", "RET"},
       "F9",
       {2, 1, 3, 4},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceCursor(t.state, 1, 1, 5, 5);
    t.state.editor.searchText = c.remembered;
    t.state.editor.searchText.resize(16, ' ');
    DrawEditScreen(p);
    t.console.snapshots.clear();
    t.console.keepSnapshots = true;
    t.console.Type(c.keys);
    EXPECT_TRUE(HandleEditKey(p, c.start));
    EXPECT_EQ(Position(t.state.editor), c.cursor);
    bool shown = false;
    for (const TextScreen& s : t.console.snapshots)
      shown |= s.Text(2).find("Names holding \"bass\": 2") != std::string::npos;
    EXPECT_EQ(shown, c.listShown);
    EXPECT_EQ(t.console.PendingKeys(), 0u);
  }
}

// ---- Duplicates ----

TEST_F(ListsTest, DuplicatesAreGroupsOfEqualDataLargestFirstNamesIgnored) {
  // A group of three across the memos, then two groups of two: the one whose first sound comes
  // first in scan order is listed first.
  CopyData({1, 1, 3, 2}, {2, 2, 10, 1}, "Other name      ");
  CopyData({1, 1, 3, 2}, {3, 1, 1, 1}, "Third name      ");
  CopyData({3, 2, 16, 8}, {3, 1, 5, 5}, "Copy in C       ");
  CopyData({2, 1, 1, 1}, {1, 2, 16, 8}, "Copy in A       ");
  // Data that differs in its last byte only, and a name shared by sounds of other data.
  Bytes nearly = RecordIn(File(1), 1, 4, 1);
  nearly.back() ^= 1;
  PutRecord(File(2), 1, 7, 7, nearly);
  TestProgram::WriteFile(t.Dir() / "B.tm", File(2));
  NameAt(t.state, 2, 2, 2, 2) = NameAt(t.state, 1, 2, 2, 2);

  const ListView view = DuplicatesList(p);
  EXPECT_EQ(Places(view), (std::vector<Position>{{1, 1, 3, 2},
                                                 {2, 2, 10, 1},
                                                 {3, 1, 1, 1},
                                                 {1, 2, 16, 8},
                                                 {2, 1, 1, 1},
                                                 {3, 1, 5, 5},
                                                 {3, 2, 16, 8}}));
  std::vector<std::string> abouts;
  for (const ListLine& line : view.lines) abouts.push_back(line.about);
  EXPECT_EQ(abouts,
            (std::vector<std::string>{"group 1: 3 sounds", "group 1: 3 sounds", "group 1: 3 sounds",
                                      "group 2: 2 sounds", "group 2: 2 sounds", "group 3: 2 sounds",
                                      "group 3: 2 sounds"}));
  EXPECT_EQ(view.lines[2].name, "Third name      ");
  EXPECT_EQ(view.lines[2].file, "C.tm");
  EXPECT_EQ(view.heading, "Sounds of equal data in 3 memos: 3 groups, 7 sounds");
  ExpectOnlyRead(3);
}

TEST_F(ListsTest, F4ShowsTheDuplicatesAndEnterGoesToOne) {
  CopyData({1, 1, 3, 2}, {2, 2, 10, 1}, "Other name      ");
  PlaceCursor(t.state, 3, 2, 2, 2);
  t.console.keepSnapshots = true;
  t.console.Type({"DN", "RET"});
  EXPECT_TRUE(HandleEditKey(p, "F4"));
  EXPECT_EQ(Position(t.state.editor), (Position{2, 2, 10, 1}));
  EXPECT_EQ(ListRow(1), TitleLine("Duplicates", t.clock.Today()));
  EXPECT_NE(ListRow(2).find(" Sounds of equal data in 3 memos: 1 group, 2 sounds "),
            std::string::npos)
      << ListRow(2);
  EXPECT_EQ(ListRow(21).substr(0, 14), "\xb3 Line 1 of 2 ");
}

TEST_F(ListsTest, DuplicatesOfNoEqualDataIsAnEmptyList) {
  const ListView view = DuplicatesList(p);
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(view.heading, "Sounds of equal data in 3 memos: 0 groups, 0 sounds");
}

// A loaded memo whose file has gone ends on "Datei nicht gefunden" (53), as F3 does, and no
// file is made in its place.
TEST_F(ListsTest, AMemoryFileThatHasGoneIsNotFoundAndNotCreated) {
  std::filesystem::remove(t.Dir() / "B.tm");
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "duplicates" : "compare");
    try {
      (void)(which == 0 ? DuplicatesList(p) : CompareList(p, 1, 2));
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Code(), code::kFileNotFound);
    }
    EXPECT_FALSE(std::filesystem::exists(t.Dir() / "B.tm"));
  }
}

// ---- Compare two memos ----

// Every line checked against a plain search through the file images: for each sound of A the
// first sound of B with the same data and how many there are; then B's sounds not in A.
TEST_F(ListsTest, CompareListsEachSoundHereWithItsPlaceThereThenWhatIsOnlyThere) {
  CopyData({1, 1, 1, 2}, {2, 1, 1, 1}, "In B once       ");
  CopyData({1, 1, 1, 2}, {2, 2, 5, 3}, "In B twice      ");
  CopyData({2, 1, 16, 8}, {1, 2, 16, 8}, "From B          ");
  CopyData({1, 1, 9, 9 - 8}, {1, 1, 9, 2}, "Twice in A      ");  // equal data within A
  CopyData({1, 1, 9, 1}, {2, 2, 1, 1}, "Once in B       ");

  const auto data = [&](int memo, int index) {
    const Position at = SoundAt(memo, index);
    Bytes record = RecordIn(File(memo), at.user, at.bank, at.sound);
    return Bytes(record.begin() + kSoundDataOffset, record.end());
  };
  std::vector<std::string> expected;
  std::vector<Position> expectedPlaces;
  std::size_t inBoth = 0, onlyThere = 0;
  for (int here = 1; here <= kSoundsPerMemo; ++here) {
    int first = 0, count = 0;
    for (int there = 1; there <= kSoundsPerMemo; ++there)
      if (data(1, here) == data(2, there)) {
        if (first == 0) first = there;
        ++count;
      }
    std::string about = "only here";
    if (first != 0) {
      const Position at = SoundAt(2, first);
      about = "in both, there " + SoundPlaceText(at.user, at.bank, at.sound) +
              (count > 1 ? " +" + std::to_string(count - 1) : "");
      ++inBoth;
    }
    expected.push_back(about);
    expectedPlaces.push_back(SoundAt(1, here));
  }
  for (int there = 1; there <= kSoundsPerMemo; ++there) {
    bool inHere = false;
    for (int here = 1; here <= kSoundsPerMemo; ++here) inHere |= data(1, here) == data(2, there);
    if (inHere) continue;
    expected.push_back("only there");
    expectedPlaces.push_back(SoundAt(2, there));
    ++onlyThere;
  }
  ASSERT_EQ(inBoth, 4u) << "the fixture: 1 01 2, 1 09 1, 1 09 2 and 2 16 8 of A are in B";

  const ListView view = CompareList(p, 1, 2);
  std::vector<std::string> abouts;
  for (const ListLine& line : view.lines) abouts.push_back(line.about);
  EXPECT_EQ(abouts, expected);
  EXPECT_EQ(Places(view), expectedPlaces);
  EXPECT_EQ(abouts[1], "in both, there 1 01 1 +1");
  EXPECT_EQ(view.heading, "In both 4, only here 252, only there " + std::to_string(onlyThere) +
                              "  (memo 1 / memo 2 B.tm)");
  EXPECT_EQ(onlyThere, 252u);
  ExpectOnlyRead(2);
}

TEST_F(ListsTest, F5AsksForAnotherLoadedMemoAndZeroEnds) {
  struct Case {
    const char* label;
    std::vector<std::string> keys;
    std::size_t beeps;
    bool listShown;
    Position cursor;
  };
  const Case cases[] = {
      {"0 ends", {"0", "RET"}, 0, false, {1, 1, 5, 5}},
      {"an empty entry ends", {"RET"}, 0, false, {1, 1, 5, 5}},
      {"the cursor's own memo, one not loaded, a fraction: asked again",
       {"1", "RET", "7", "RET", "11", "RET", "2.5", "RET", "0", "RET"},
       4,
       false,
       {1, 1, 5, 5}},
      {"memo 3, End, Enter: the last sound only there",
       {"3", "RET", "END", "RET"},
       0,
       true,
       {3, 2, 16, 8}},
      {"memo 2, Escape in the list", {"2", "RET", "DN", "ESC"}, 0, true, {1, 1, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceCursor(t.state, 1, 1, 5, 5);
    t.console.ClearSounds();
    t.console.snapshots.clear();
    t.console.keepSnapshots = true;
    t.console.Type(c.keys);
    EXPECT_TRUE(HandleEditKey(p, "F5"));
    std::size_t beeps = 0;
    for (const SoundEvent& s : t.console.Sounds()) beeps += s == SoundEvent::Beep() ? 1 : 0;
    EXPECT_EQ(beeps, c.beeps);
    bool shown = false;
    for (const TextScreen& s : t.console.snapshots)
      shown |= s.Text(1) == TitleLine("Comparison", t.clock.Today());
    EXPECT_EQ(shown, c.listShown);
    EXPECT_EQ(Position(t.state.editor), c.cursor);
    EXPECT_EQ(t.console.PendingKeys(), 0u);
  }
}

// Every list screen's title line keeps the frame of the others: the title in its field, the
// bar, "Date:" and the date at the same columns as on the edit screen, a blank at the end.
TEST_F(ListsTest, EveryListsTitleLineKeepsTheColumnsOfTheDate) {
  const std::string rightPart = TitleLine("Edit", t.clock.Today()).substr(60);
  struct Case {
    const char* label;
    const char* start;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"all hits", "F9", {"ESC"}},
      {"duplicates", "F4", {"ESC"}},
      {"two memos compared", "F5", {"2", "RET", "ESC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceCursor(t.state, 1, 1, 1, 1);
    t.state.editor.searchText = "Snd             ";
    t.console.snapshots.clear();
    t.console.keepSnapshots = true;
    t.console.Type(c.keys);
    EXPECT_TRUE(HandleEditKey(p, c.start));
    // The list waits for the last key, Escape.
    const auto list = std::find_if(
        t.console.snapshots.rbegin(), t.console.snapshots.rend(),
        [](const TextScreen& s) { return s.Text(3).find(" Memo File ") != std::string::npos; });
    ASSERT_NE(list, t.console.snapshots.rend()) << "the list is shown";
    EXPECT_EQ(list->Text(1).substr(60), rightPart) << list->Text(1);
  }
}
}  // namespace
}  // namespace velmorant
