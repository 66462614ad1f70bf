// The ways out of and the help of every line prompt: Escape does what the prompt's own end
// entry (0, E or n) does, F1 and a typed "?" show the prompt's help and give the line back as
// it was; and the main menu's help.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/run.h"
#include "editor/edit_screen.h"
#include "editor/single_sound.h"
#include "shell/screen.h"
#include "store/load_memo.h"
#include "store/program.h"
#include "store/setup_file.h"
#include "support/screen_picture.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

// Bare names in a sorted set, so two listings of a folder compare equal whatever order the
// iterator delivers. Subfolders are listed by name but not entered.
std::set<std::string> FilesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// The end entry is worked out from the prompt's text alone, so rewording a prompt can change what
// Escape does in it.
TEST(EndEntry, IsWhatThePromptOffersToEndIt) {
  // The entry marked =End wins over others offered beside it (E, not D, in D=Disk/E=End); a y/n
  // question ends with n; a prompt that offers no end gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"Load into Memo No. (1-10, 0=End) :", "0"},
      {"Files  (D=Disk/E=End): ", "E"},
      {"File (D=Disk/E=End):", "E"},
      {"File (E=End):", "E"},
      {"Bank even used. Overwrite (y/n) ? ", "n"},
      {"stuido.tm does not exist. Create it (y/n) ? ", "n"},
      {"File", ""},
  };
  for (const auto& [prompt, end] : cases) EXPECT_EQ(EndEntry(prompt), end) << prompt;
}

// One dialog with the keys that lead to the prompt under test and the Escape that ends it.
struct EscapeCase {
  const char* label;
  // A plain function pointer, so that the dialog functions can be listed in the table by name.
  void (*dialog)(Program&);
  int memos;  // memory files loaded before (M1.tm ...)
  // Handed to Type: names such as ESC and RET are single keys, other strings are typed character
  // by character.
  std::vector<std::string> keys;
};

// Each dialog ends on Escape as on its end entry: it returns without reading another key,
// loads nothing and makes no file.
TEST(EscapeInAPrompt, EndsTheDialogAsItsEndEntryDoes) {
  const EscapeCase cases[] = {
      {"memo number", LoadMemo, 0, {"ESC"}},
      {"memo number after typing", LoadMemo, 1, {"2", "ESC"}},
      // n goes back to the number prompt, whose Escape then ends.
      {"overwrite question", LoadMemo, 1, {"1", "RET", "ESC", "ESC"}},
      {"memory file name", LoadMemo, 0, {"1", "RET", "abc", "ESC"}},
      {"load setup", LoadSetup, 0, {"ESC"}},
      {"save setup", SaveSetup, 1, {"live", "ESC"}},
      {"save sound", SaveSound, 1, {"piano", "ESC"}},
      {"load sound", LoadSound, 1, {"ESC"}},
  };
  for (const EscapeCase& c : cases) {
    // A new program for each case, so memos, files and unread keys of one dialog cannot reach the
    // next.
    TestProgram t;
    // Memos are numbered from 1, so a case with memos = 1 loads M1.tm into memo 1 and a case with
    // 0 loads nothing.
    for (int memo = 1; memo <= c.memos; ++memo)
      t.PutMemo(memo, "M" + std::to_string(memo) + ".tm", memo);
    // Stands on the last memo loaded, or on memo 0, the value start-up sets, when there is none.
    t.state.editor.MoveTo({c.memos, 1, 1, 1});
    // Listed after the memos are put in place, so their files are in both listings and a
    // difference can come only from the dialog.
    const std::set<std::string> before = FilesIn(t.Dir());
    std::vector<std::string> keys = c.keys;
    keys.push_back("x");  // must stay unread
    t.console.Type(keys);
    t.Call(c.dialog);
    // Exactly the x must be left: 0 would mean that the dialog read on after Escape, 2 or more
    // that it ended before its last key.
    EXPECT_EQ(t.console.PendingKeys(), 1u) << c.label;
    EXPECT_EQ(t.state.memoTable.memoCount, c.memos) << c.label;
    // Shows that the overwrite question, left with Escape, did not touch the memo it asked about;
    // with nothing loaded the name stays empty.
    EXPECT_EQ(t.state.memoTable.memos[1].fileName, c.memos > 0 ? "M1.tm" : "") << c.label;
    EXPECT_EQ(FilesIn(t.Dir()), before) << c.label;
  }
}

// The screen as text and colours, to compare one screen with another.
std::string Picture(const TextScreen& s) {
  return ScreenPicture(s, "colours: .=7/0 T=0/7 c=3/0");
}

// Compares three runs with the same typed text: t stops at the prompt, u stops with the help open,
// and v closes the help again and must look like t.
TEST(HelpInAPrompt, F1AndQuestionMarkShowWhatItAsksAndHowToEndItThenGiveTheLineBack) {
  for (const std::string helpKey : {"F1", "?"}) {
    TestProgram t;
    // Without RET the prompt is still waiting when the keys run out, so the screen is left with 12
    // typed into the line.
    t.console.Type({"1", "2"});
    t.Call([](Program& p) { LoadMemo(p); });
    const std::string prompt = Picture(t.console.Screen());
    // The picture holds text and colours but not the cursor, so its place is kept separately.
    const int row = t.console.Screen().CursorRow(), column = t.console.Screen().CursorColumn();

    // The help as it waits for its key (the screen is given back when the input ends).
    TestProgram u;
    u.console.keepSnapshots = true;
    u.console.Type({"1", "2", helpKey});
    u.Call([](Program& p) { LoadMemo(p); });
    ASSERT_FALSE(u.console.snapshots.empty());
    // The last snapshot belongs to the read that found no key left, which is the help's own wait.
    const TextScreen& help = u.console.snapshots.back();
    EXPECT_NE(help.Text(1).find("Help"), std::string::npos) << helpKey;
    // All 25 rows are joined, so a line is found on whichever row it stands and a failure prints
    // the whole help.
    std::string text;
    for (int r = 1; r <= 25; ++r) text += help.Text(r) + "\n";
    for (const char* line : {"LOAD MEMO: the number of the memo that takes a memory file.",
                             "The prompt: Load into Memo No. (1-10, 0=End) :",
                             "0 and ENTER, or ESC: end without a choice.", "F1 or ?: this help."})
      EXPECT_NE(text.find(line), std::string::npos) << helpKey << ": " << line << "\n" << text;

    // Any key closes the help: the prompt stands as it was, with what was typed, and goes on.
    TestProgram v;
    // The x is used up by closing the help. Had it been typed into the line as well, the picture
    // would show 12x and differ from the first run.
    v.console.Type({"1", "2", helpKey, "x"});
    v.Call([](Program& p) { LoadMemo(p); });
    EXPECT_EQ(Picture(v.console.Screen()), prompt) << helpKey;
    EXPECT_EQ(v.console.Screen().CursorRow(), row);
    EXPECT_EQ(v.console.Screen().CursorColumn(), column);
  }
}

TEST(HelpInAPrompt, APastedQuestionMarkIsText) {
  TestProgram t;
  t.console.Type({"a"});
  // The paste enters the queue as one key, between the typed a and RET. A typed ? would open the
  // help instead, so the prompt has to tell the two apart by the kind of key and not by the
  // character.
  t.console.PushKey(Key::Paste("?b"));
  t.console.Type({"RET"});
  std::string line;
  t.Call([&](Program& p) { line = PromptLine(p, "File (E=End):"); });
  EXPECT_EQ(line, "a?b");
}

TEST(MainMenuHelp, ListsTheChoicesAndTheHelpKeys) {
  TestProgram t;
  t.console.keepSnapshots = true;
  t.console.Type({"?"});
  // MainMenu is called directly, so the first key read is that of the choice field, and the help
  // is on the screen when the keys run out.
  t.Call([](Program& p) { MainMenu(p); });
  ASSERT_FALSE(t.console.snapshots.empty());
  // The picture is 25 rows of text, a legend and 25 rows of colours. The legend gives
  // foreground/background per letter: T=0/7 marks the inverse title and key rows. The date is the
  // fixed one of the test program, so the picture does not change from day to day.
  EXPECT_TRUE(ShowsPicture(t.console.snapshots.back(), R"(
 Velmorant 1.0                            │       Help       │  Date:07.03.2026
│                                                                              │
│ MAIN MENU: type the digit of a choice into the field, then ENTER.            │
│                                                                              │
│ 1  Memo load: a memo number (1 to 10, 0 = end), then a memory file (.tm)     │
│ 2  Memo edit: the edit screen of the loaded memos                            │
│ 3  Load Setup: the memory files and bookmarks of a setup file (.SET)         │
│ 4  Save Setup: the loaded memory files and the bookmarks into a setup file   │
│                                                                              │
│ ESC      end the program                                                     │
│ F1 or ?  this help; in the edit screen and in every prompt, its own help     │
│                                                                              │
│ In a prompt, ESC does what its end entry (0, E or n) does.                   │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
├──────────────────────────────────────────────────────────────────────────────┤
│                                                                              │
 Any key=Back



colours: .=7/0 T=0/7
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
................................................................................
................................................................................
................................................................................
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
}

TEST(MainMenuHelp, NeitherKeyRunsTheChoiceTyped) {
  for (const std::string helpKey : {"F1", "?"}) {
    TestProgram t;
    // The 2 would open the edit screen if the help key ended the field as a choice; the x only
    // closes the help.
    t.console.Type({"2", helpKey, "x"});
    t.Call([](Program& p) { MainMenu(p); });
    EXPECT_EQ(t.Row(1, 45, 60), "   Main Menue   ") << helpKey;
    // Column 40 is the field itself, so the blank there shows that the menu was drawn anew and the
    // typed 2 dropped.
    EXPECT_EQ(t.Row(14, 30, 41), "Ihre Wahl:  ") << helpKey;
  }
}

TEST(EditScreenHelp, TheQuestionMarkOpensItAsF1Does) {
  const std::vector<std::vector<std::string>> ways = {{"?"}, {"F1"}};
  for (const std::vector<std::string>& keys : ways) {
    TestProgram t;
    t.console.keepSnapshots = true;
    t.console.Type(keys);
    // No memo is loaded here: the help has to open on an empty edit screen too.
    t.Call([](Program& p) { EditScreen(p); });
    ASSERT_FALSE(t.console.snapshots.empty());
    const TextScreen& help = t.console.snapshots.back();
    // The title is centred in 16 columns: Help has 4 letters, which leaves 6 blanks on each side.
    EXPECT_EQ(help.Text(1, 45, 60), "      Help      ") << keys.size();
    EXPECT_EQ(help.Text(3, 3, 13), "EDIT SCREEN") << keys.size();
  }
}

}  // namespace
}  // namespace velmorant::testing
