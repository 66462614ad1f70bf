// F1 in the edit screen: the help screen's text and frame, and that closing it with any key
// gives back the edit screen with nothing changed (no key handled, no buffer re-read).
#include "editor/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/transfer_fixture.h"
#include "shell/screen.h"

namespace velmorant {
namespace {

using namespace transfer_testing;

struct HelpMemos : TwoMemosTest {
  // The help screen as it stands while it waits for its key.
  TextScreen ShownHelp() {
    t.console.keepSnapshots = true;
    t.console.Type({"x"});
    EXPECT_TRUE(HandleEditKey(p, "F1"));
    EXPECT_EQ(t.console.snapshots.size(), 1u);
    return t.console.snapshots.empty() ? TextScreen{} : t.console.snapshots.back();
  }
};

TEST_F(HelpMemos, ListsEveryKeyWithAFewWordsInTheFrameOfTheProgram) {
  const TextScreen s = ShownHelp();

  EXPECT_EQ(s.Text(1), TitleLine("Help", t.clock.Today()));
  EXPECT_EQ(s.Text(22).substr(0, 14), " Any key=Back ");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(s.At(1, column).bg, 7) << column;
    EXPECT_EQ(s.At(22, column).bg, 7) << column;
  }
  for (int row = 2; row <= 21; ++row) {
    if (row == 20) continue;
    EXPECT_EQ(s.At(row, 1).ch, static_cast<std::uint8_t>(kBoxVertical)) << row;
    EXPECT_EQ(s.At(row, 80).ch, static_cast<std::uint8_t>(kBoxVertical)) << row;
  }
  EXPECT_EQ(s.Text(20), "\xc3" + std::string(78, '\xc4') + "\xb4");
  // The help text is plain text, 7 on 0, and stays inside the frame.
  for (int row = 2; row <= 21; ++row)
    for (int column = 2; column <= 79; ++column) {
      const Cell& c = s.At(row, column);
      EXPECT_TRUE(c.fg == 7 && c.bg == 0) << row << "," << column;
    }
  EXPECT_EQ(s.Text(23), std::string(80, ' '));
  EXPECT_EQ(s.Text(24), std::string(80, ' '));
  EXPECT_EQ(s.Text(25), std::string(80, ' '));

  // Each key stands on a row of its own, followed by what it does.
  struct Entry {
    const char* key;
    const char* words;
  };
  const Entry entries[] = {
      {"UP / DN", "previous / next sound"},
      {"PgUP / DN", "previous / next bank"},
      {"U ", "other user"},
      {"m / M", "next / previous memo"},
      {"1 to 9", "go to bookmark 1-9"},
      {"ALT+1-9", "set bookmark 1-9"},
      {"! \" \xf5 $ % & / ( )", "set bookmark 1-9"},
      {"B ", "marks the whole bank"},
      {"L ", "lock the buffer on / off"},
      {"P ", "print"},
      {"S ", "further search"},
      {"F3 ", "find the same sound"},
      {"F4 ", "list sounds of equal data"},
      {"F5 ", "compare two memos"},
      {"F7 ", "find in all memory files"},
      {"F9 ", "list all hits"},
      {"CTRL-Z", "undo"},
      {"CTRL-Y", "redo"},
      {"F6 ", "history"},
      {"ENTER ", "function line"},
      {"F1 ", "this help"},
      {"ESC ", "back to the main menu"},
      {"1  Name Bank", "6  Clear Sound"},
      {"2  Name Sound", "7  Load Sound"},
      {"3  Copy Sound", "8  Save Sound"},
      {"4  Insert Sound", "9  Search"},
      {"5  Swap Sound", "0  Compare"},
      {"typing", "overwrites (INS: inserts)"},
      {"BACKSPACE", "deletes to the left"},
      {"DEL ", "deletes at the cursor"},
      {"LEFT RIGHT HOME END", "move"},
      {"TAB ", "blanks the field"},
      {"ENTER ", "stores the name"},
      {"ESC ", "cancels"},
  };
  for (const Entry& e : entries) {
    bool found = false;
    for (int row = 2; row <= 21 && !found; ++row) {
      const std::string text = s.Text(row);
      const auto key = text.find(e.key);
      found = key != std::string::npos && text.find(e.words, key) != std::string::npos;
    }
    EXPECT_TRUE(found) << e.key << " ... " << e.words;
  }
  EXPECT_NE(s.Text(21).find("E=End"), std::string::npos) << "how the file prompts end";
}

// The help is opened over a state that every other key would change: a locked buffer whose
// bytes differ from its origin's on disk (a refresh would take the disk's), a further search
// pending with its status, a bookmark. Whatever key closes the help, the edit screen
// drawn next is the one from before, no state has changed and no file was touched.
TEST_F(HelpMemos, AnyKeyClosesItAndTheEditScreenComesBackAsItWas) {
  const std::vector<std::string> closers = {"ESC", "RET", "S", "s", "DN", "PGUP", "U", "m",
                                            "1",   "!",   "L", "P", "F1", "F3",   "0", "x"};
  for (const std::string& closer : closers) {
    SCOPED_TRACE(closer);
    PlaceCursor(t.state, 1, 2, 7, 4);
    CopyBuffer& buffer = t.state.copyBuffer;
    buffer = CopyBuffer{};
    buffer.TakeOrigin({2, 1, 3, 5}, "Before the copy ", "B.tm");
    buffer.HoldSound(testing::RecordOf(0x11));
    buffer.locked = true;
    t.state.editor.searchHit = true;
    t.state.editor.searchText = "piano           ";
    t.state.bookmarks.slots[1] = Bookmark{2, 1, 1, 1};
    const ProgramState before = t.state;
    DrawEditScreen(p);
    const TextScreen editScreen = t.console.Screen();
    o.events.clear();
    t.console.ClearSounds();

    t.console.Type({closer});
    EXPECT_TRUE(HandleEditKey(p, "F1")) << "the help never leaves the edit screen";
    EXPECT_EQ(t.console.PendingKeys(), 0u) << "the closing key was taken";
    EXPECT_TRUE(o.events.empty()) << "a file was touched: " << o.events.front().call;
    EXPECT_TRUE(t.console.Sounds().empty());
    EXPECT_TRUE(t.printer.jobs.empty());

    const ProgramState& now = t.state;
    EXPECT_EQ(BufferBytes(now.copyBuffer), BufferBytes(before.copyBuffer))
        << "the buffer was re-read";
    EXPECT_EQ(now.copyBuffer.name, before.copyBuffer.name);
    EXPECT_TRUE(now.copyBuffer.locked);
    EXPECT_TRUE(now.editor.searchHit);
    EXPECT_EQ(now.editor.searchText, before.editor.searchText);
    for (std::size_t i = 0; i < now.bookmarks.slots.size(); ++i)
      EXPECT_EQ(now.bookmarks.slots[i].sound, before.bookmarks.slots[i].sound) << i;
    DrawEditScreen(p);
    for (int row = 1; row <= kScreenRows; ++row)
      EXPECT_EQ(t.console.Screen().Text(row), editScreen.Text(row)) << "row " << row;
    EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "A.tm"), a);
    EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "B.tm"), b);
  }
}

// The edit loop itself: F1, then Escape closes the help, and the next Escape leaves.
TEST_F(HelpMemos, EscapeInTheHelpClosesOnlyTheHelp) {
  PlaceCursor(t.state, 1, 1, 1, 1);
  t.console.Type({"F1", "ESC", "DN", "ESC"});
  t.Call(EditScreen);
  EXPECT_EQ(t.console.PendingKeys(), 0u);
  EXPECT_EQ(t.state.editor.sound, 2) << "Down after the help moved the cursor";
}

}  // namespace
}  // namespace velmorant
