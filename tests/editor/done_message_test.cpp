// Every finished change, save, bookmark and lock says on the message area what was done and
// where, until the next key; a function that was cancelled or did nothing says nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/run.h"
#include "editor/edit_screen.h"
#include "editor/editor_fixture.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

// A sound name of MakeMemoryFile as the message shows it: without its trailing blanks.
std::string Shown(int seed, int user, int bank, int sound) {
  std::string name = SoundNameFor(seed, user, bank, sound);
  return name.erase(name.find_last_not_of(' ') + 1);
}

// The message area: row 23 and row 24 up to column 79, joined, trailing blanks removed.
std::string MessageArea(const TestProgram& t) {
  std::string text = t.Row(23) + t.Row(24, 1, 79);
  return text.erase(text.find_last_not_of(' ') + 1);
}

struct MessageCase {
  const char* label;
  std::vector<std::string> keys;  // from memo 1 (M1.tm), user 1, bank 3, sound 2
  std::string message;
};

class DoneMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DoneMessages, StandOnTheMessageAreaUntilTheNextKey) {
  const MessageCase& c = GetParam();
  TestProgram t;
  PutMemos(t, 2);
  t.state.editor.MoveTo({1, 1, 3, 2});
  t.console.Type(c.keys);
  t.Call([](Program& p) { EditScreen(p); });
  EXPECT_EQ(MessageArea(t), c.message) << c.label;
  if (!c.message.empty()) {
    EXPECT_EQ(t.At(23, 1).fg, 3) << c.label;
  }
  t.console.Type({"U"});
  t.Call([](Program& p) { EditScreen(p); });
  EXPECT_EQ(MessageArea(t), "") << c.label << ": gone after the next key";
}

INSTANTIATE_TEST_SUITE_P(
    EditScreen, DoneMessages,
    ::testing::Values(
        MessageCase{"insert",
                    {"RET", "3", "DN", "RET", "4"},
                    "Inserted " + Shown(1, 1, 3, 2) + " into M1.tm 1 03 3"},
        MessageCase{"insert into another memo",
                    {"RET", "3", "m", "RET", "4"},
                    "Inserted " + Shown(1, 1, 3, 2) + " into M2.tm 1 03 2"},
        MessageCase{"swap",
                    {"RET", "3", "DN", "RET", "5"},
                    "Swapped " + Shown(1, 1, 3, 2) + " into M1.tm 1 03 3 and " + Shown(1, 1, 3, 3) +
                        " into M1.tm 1 03 2"},
        MessageCase{"clear", {"RET", "6"}, "Cleared M1.tm 1 03 2"},
        MessageCase{
            "name bank", {"RET", "1", "TAB", "Pianos", "RET"}, "Bank named Pianos: M1.tm 1 03"},
        MessageCase{"name sound",
                    {"RET", "2", "TAB", " Grand Piano", "RET"},
                    "Sound named Grand Piano: M1.tm 1 03 2"},
        MessageCase{"name sound cancelled", {"RET", "2", "TAB", "Grand", "ESC"}, ""},
        MessageCase{"save sound",
                    {"RET", "8", "piano", "RET"},
                    "Saved " + Shown(1, 1, 3, 2) + " from M1.tm 1 03 2 to piano.SND"},
        MessageCase{"load sound",
                    {"RET", "8", "piano", "RET", "PGDN", "RET", "7", "piano", "RET"},
                    "Loaded " + Shown(1, 1, 3, 2) + " from piano.SND into M1.tm 1 04 2"},
        MessageCase{"save sound ended with E", {"RET", "8", "E", "RET"}, ""},
        MessageCase{"store bookmark 3", {"\xf5"}, "Bookmark 3 stored"},
        MessageCase{"store bookmark 9", {")"}, "Bookmark 9 stored"},
        MessageCase{"lock on", {"L"}, "Lock on"}, MessageCase{"lock off", {"L", "l"}, "Lock off"},
        MessageCase{"copy has no message", {"RET", "3"}, ""}),
    [](const ::testing::TestParamInfo<MessageCase>& param) {
      std::string name;
      for (const char ch : std::string(param.param.label))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Save Setup and Load Setup go back to the main menu, which shows the line.
TEST(DoneMessagesOfSetups, StandOnTheMainMenuWithTheFileAndTheMemoCount) {
  TestProgram t;
  PutMemos(t, 3);
  t.console.Type({"4", "RET", "live", "RET"});
  t.Call([](Program& p) { MainMenu(p); });
  EXPECT_EQ(MessageArea(t), "Setup saved: live.SET, 3 memos");

  t.state.memoTable.memoCount = 0;
  t.console.Type({"3", "RET", "live", "RET"});
  t.Call([](Program& p) { MainMenu(p); });
  EXPECT_EQ(MessageArea(t), "Setup loaded: live.SET, 3 memos");
  EXPECT_EQ(t.state.memoTable.memoCount, 3);

  t.console.Type({"5", "RET"});
  t.Call([](Program& p) { MainMenu(p); });
  EXPECT_EQ(MessageArea(t), "") << "the next key removes it";
}

// With no memory file loaded the edit screen says how to load one; a loaded one has no such
// line.
TEST(EmptyEditScreen, SaysHowToLoadAMemoryFile) {
  TestProgram t;
  t.Call([](Program& p) { EditScreen(p); });
  EXPECT_EQ(MessageArea(t), "No memory file loaded: Escape, then 1 loads one");
  EXPECT_EQ(t.At(23, 1).fg, 3);
  EXPECT_EQ(t.At(23, 1).bg, 0);

  PutMemos(t, 1);
  t.Call([](Program& p) { EditScreen(p); });
  EXPECT_EQ(MessageArea(t), "");
}

}  // namespace
}  // namespace velmorant::testing
