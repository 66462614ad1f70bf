/*
 * Checks the editor's name search, started by keys through HandleEditKey and EditScreen or by
 * calling FurtherSearch directly. A test plants names in the in-memory tables, places the cursor,
 * queues the keys, and then looks at the cursor, the hit flag and what the console sounded or
 * showed. The cursor, search text and hit flag sit together in t.state.editor, so the text one
 * search leaves behind is what the next search or an s works with.
 */
#include "editor/search.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/transfer_fixture.h"
#include "shell/screen.h"

namespace velmorant {
namespace {

using namespace transfer_testing;

// Three memos of blank-padded names "Sound 001" ... in the tables only: the search reads no
// file. The console records the message row at each pause.
struct SearchMemos : ObservedTest {
  // Index 0 of the memo and sound tables stays unused, as both loops start at 1. The numbers get
  // no leading zeros: sound 1 is "Sound 1" and nine blanks, which makes 16 characters.
  SearchMemos() {
    t.state.memoTable.memoCount = 3;
    for (int memo = 1; memo <= 3; ++memo) {
      Memo& m = t.state.memoTable.memos[static_cast<std::size_t>(memo)];
      m.fileName = "M" + std::to_string(memo) + ".tm";
      for (int i = 1; i <= kSoundsPerMemo; ++i) {
        std::string name = "Sound " + std::to_string(i);
        m.soundNames[static_cast<std::size_t>(i)] = name + std::string(16 - name.size(), ' ');
      }
    }
  }
  Position Cursor() const { return t.state.editor; }
  // Returns a reference into the table, so a test plants a match by assigning to it.
  std::string& Name(const Position& at) {
    return NameAt(t.state, at.memo, at.user, at.bank, at.sound);
  }
  // Enter and 9 on the edit screen, with the keys typed into the Name field.
  void Search(const std::vector<std::string>& fieldKeys) {
    // The keys are queued first because the handler reads them while it runs: 9 answers the
    // function line, the rest goes to the Name field. RET is passed directly and never enters the
    // queue.
    console.Type({"9"});
    console.Type(fieldKeys);
    HandleEditKey(p, "RET");
  }
};

TEST_F(SearchMemos, SearchAndFurtherSearchVisitEveryMatchInScanOrderThenReportNone) {
  // Listed in scan order: the sound runs fastest, then bank, user and memo. Memo 2 has no match,
  // so the scan must also cross a whole memo without a hit.
  const std::vector<Position> matches = {
      {1, 1, 1, 1}, {1, 1, 3, 5}, {1, 2, 1, 1}, {3, 1, 16, 8}, {3, 2, 16, 7}};
  for (const Position& at : matches) Name(at) = "Grand PIANO     ";
  // A new search ignores this position. The first hit is still {1, 1, 1, 1}, which lies before it.
  PlaceCursor(t.state, 2, 2, 7, 7);

  Search({"piano", "RET"});
  std::vector<Position> found = {Cursor()};
  EXPECT_TRUE(t.state.editor.searchHit);
  for (std::size_t i = 1; i < matches.size(); ++i) {
    HandleEditKey(p, "s");
    found.push_back(Cursor());
    EXPECT_TRUE(t.state.editor.searchHit);
  }
  EXPECT_EQ(found, matches);
  // One tone for each hit: one from the search and four from s.
  EXPECT_EQ(console.Sounds(), std::vector<SoundEvent>(matches.size(), SoundEvent::Tone(1000)));

  // Behind the last match only the very last sound of the last memo is left.
  console.ClearSounds();
  HandleEditKey(p, "s");
  // The s key steps on one sound before it scans, here from sound 7 to sound 8. A miss then leaves
  // the cursor where the scan began.
  EXPECT_EQ(Cursor(), (Position{3, 2, 16, 8}));
  EXPECT_FALSE(t.state.editor.searchHit);
  EXPECT_EQ(o.rowsAtPause, std::vector<std::string>{MessageRow("No sound found !")});
  EXPECT_EQ(console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Beep(), SoundEvent::Pause(2000)}));
  // The message is gone again after the pause, so its text can only be checked through
  // rowsAtPause.
  EXPECT_EQ(console.Screen().Text(23), MessageRow(""));

  // From the very last sound the advance starts the last memo again.
  HandleEditKey(p, "s");
  // The restart stays within memo 3: the hit is that memo's first match, not {1, 1, 1, 1} in memo
  // 1.
  EXPECT_EQ(Cursor(), (Position{3, 1, 16, 8}));
  EXPECT_TRUE(t.state.editor.searchHit);
}

TEST_F(SearchMemos, NoMatchLeavesTheCursorOnTheStartOfMemoOne) {
  PlaceCursor(t.state, 3, 2, 9, 4);
  Search({"zither", "RET"});
  EXPECT_EQ(Cursor(), (Position{1, 1, 1, 1}));
  EXPECT_FALSE(t.state.editor.searchHit);
  EXPECT_EQ(o.rowsAtPause, std::vector<std::string>{MessageRow("No sound found !")});
  EXPECT_EQ(console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Beep(), SoundEvent::Pause(2000)}));
  EXPECT_EQ(console.Screen().Text(23), MessageRow(""));
}

TEST_F(SearchMemos, TheKeyThatEndsThePauseIsTakenAndNotHandled) {
  PlaceCursor(t.state, 1, 1, 1, 1);
  console.Type({"RET", "9", "zither", "RET"});
  console.PushKey(Key::Extended(scan::kDown), true);
  console.Type({"ESC"});
  EditScreen(p);  // Escape ends it
  EXPECT_EQ(console.PendingKeys(), 0u);
  // Down would have moved the cursor to another sound. Staying here, with no key pending, shows
  // that the pause swallowed it.
  EXPECT_EQ(Cursor(), (Position{1, 1, 1, 1}));
  EXPECT_EQ(console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Beep(), SoundEvent::Pause(2000)}));
}

TEST_F(SearchMemos, NameFieldPromptAndItsErasure) {
  console.keepSnapshots = true;
  Search({"bass", "RET"});
  // Snapshot 0 is the function line waiting for 9, snapshot 1 the Name field.
  ASSERT_GE(console.snapshots.size(), 2u);
  const TextScreen& editing = console.snapshots[1];
  EXPECT_EQ(editing.Text(18, 47, 51), "Name:");
  EXPECT_EQ(editing.At(18, 47).fg, 7);
  EXPECT_EQ(editing.At(18, 47).bg, 0);
  EXPECT_EQ(editing.Text(18, 52, 67), std::string(16, ' '));
  EXPECT_EQ(editing.At(18, 53).bg, 1);
  // The label and field fill columns 47 to 67, but the row has to be blank up to column 73.
  EXPECT_EQ(console.Screen().Text(18, 47, 73), std::string(27, ' '));
  EXPECT_EQ(console.Screen().At(18, 52).bg, 0);
}

TEST_F(SearchMemos, EscapeSearchesNothingAndTheTextIsOfferedAgain) {
  Name({1, 1, 2, 2}) = "Fat Bass        ";
  PlaceCursor(t.state, 2, 1, 5, 6);
  Search({"bass", "ESC"});
  // Bank 2 of memo 1 holds a match, so an unmoved cursor proves that Escape started no search.
  EXPECT_EQ(Cursor(), (Position{2, 1, 5, 6}));
  EXPECT_EQ(t.state.editor.searchText, "bass            ");
  EXPECT_TRUE(console.Sounds().empty());
  EXPECT_EQ(console.Screen().Text(18, 47, 73), std::string(27, ' '));

  console.keepSnapshots = true;
  // RET alone accepts the offered text. Snapshots are kept from here on, so index 1 is again the
  // Name field.
  Search({"RET"});
  ASSERT_GE(console.snapshots.size(), 2u);
  EXPECT_EQ(console.snapshots[1].Text(18, 52, 67), "bass            ");
  EXPECT_EQ(Cursor(), (Position{1, 1, 2, 2}));
}

TEST_F(SearchMemos, TabBlanksTheTextSoNeitherSearchNorSFindsAnything) {
  Name({1, 1, 1, 2}) = "Fat Bass        ";
  t.state.editor.searchText = "bass            ";
  PlaceCursor(t.state, 1, 1, 1, 1);
  Search({"TAB", "RET"});
  EXPECT_EQ(t.state.editor.searchText, std::string(16, ' '));
  EXPECT_EQ(Cursor(), (Position{1, 1, 1, 1}));
  HandleEditKey(p, "s");
  // This is the step that s makes before scanning, not a hit, although "Fat Bass" happens to be
  // the sound it lands on. The flag below tells the two apart.
  EXPECT_EQ(Cursor(), (Position{1, 1, 1, 2}));
  EXPECT_FALSE(t.state.editor.searchHit);
  // Blank text is silent, unlike a miss, which beeps and pauses.
  EXPECT_TRUE(console.Sounds().empty());
}

// The text rules: trimming, inner blanks, folding of a-z only.
struct MatchCase {
  // Becomes part of the test's name through ByLabel, so it must be unique and made of letters and
  // digits.
  const char* label;
  std::string searchText;  // as it stands in the 16-character field
  std::string name;
  bool matches;
};

class SearchMatching : public SearchMemos, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(SearchMatching, FindsTheNameOnlyWhenThePieceIsInIt) {
  const MatchCase& c = GetParam();
  // Catches a table text whose blanks were miscounted, since the field holds exactly 16
  // characters.
  ASSERT_EQ(c.searchText.size(), 16u);
  Name({2, 2, 4, 6}) = c.name;
  t.state.editor.searchText = c.searchText;
  PlaceCursor(t.state, 2, 1, 1, 1);
  FurtherSearch(p);
  EXPECT_EQ(t.state.editor.searchHit, c.matches);
  // Called directly, FurtherSearch does not step on first, so a miss leaves the cursor on its
  // starting sound.
  EXPECT_EQ(Cursor(), (c.matches ? Position{2, 2, 4, 6} : Position{2, 1, 1, 1}));
}

// "[" and "{" differ by 0x20, just as "A" and "a" do, and so do "@" and the backtick; folding by
// that bit alone would match them wrongly. LastStartPosition puts the five letters at index 11,
// the last place where they fit in 16. In NameShorterThanText that last start would be 3 - 5,
// below zero, and must not wrap round.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchMatching,
    ::testing::Values(
        MatchCase{"SmallFindsCapitals", "piano           ", "Grand PIANO     ", true},
        MatchCase{"CapitalsFindSmall", "PIANO           ", "grand piano     ", true},
        MatchCase{"LeadingBlanksDropped", "  bass          ", "Bassline        ", true},
        MatchCase{"TrailingBlanksDropped", "bass            ", "        SlapBass", true},
        MatchCase{"InnerBlankKept", "bass 1          ", "Bass1 Deep      ", false},
        MatchCase{"InnerBlankMatched", "ss 1            ", "Bass 1          ", true},
        MatchCase{"LastStartPosition", "piano           ", "xxxxxxxxxxxPiano", true},
        MatchCase{"BracketsAreNotLetters", "[lead]          ", "{LEAD}          ", false},
        MatchCase{"AtIsNotBacktick", "@               ", "`Tick           ", false},
        MatchCase{"DiacriticsNotFolded", "\x82t\x82             ", "\x90T\x90 Pad         ", false},
        MatchCase{"DiacriticsEqualAsTheyAre", "caf\x82            ", "CAF\x82 Noir       ", true},
        MatchCase{"Digits", "0815            ", "Organ 0815      ", true},
        MatchCase{"NameShorterThanText", "piano           ", "Pia", false},
        MatchCase{"WholeFieldText", "Exactly16Chars!!", "exactly16chars!!", true}),
    ByLabel());

TEST_F(SearchMemos, ACursorOffTheSoundsScansItsMemoFromTheStart) {
  // A bookmark from a setup file can leave the cursor on the whole-bank mark; the search
  // must not turn it into a table index.
  Name({2, 1, 1, 3}) = "Choir           ";
  t.state.editor.searchText = "choir           ";
  PlaceCursor(t.state, 2, 1, 4, kWholeBank);
  FurtherSearch(p);
  // The match is in bank 1, before the cursor's bank 4, so it is found only if the scan goes back
  // to the start of the memo.
  EXPECT_EQ(Cursor(), (Position{2, 1, 1, 3}));
}

}  // namespace
}  // namespace velmorant
