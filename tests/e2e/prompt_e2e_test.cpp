// Escape and the help keys in the real program and a real terminal: F1 and "?" show the help
// of the main menu, of a prompt and of the edit screen, and any key gives the screen back;
// Escape in each line prompt of the main functions comes back to the main menu and makes no
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

std::set<std::string> FilesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

void ExpectBackAtMenu(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForRowText(1, "Main Menue")) << tmux.Dump();
}

TEST(PromptEndToEnd, HelpKeysShowTheHelpOfTheScreenTheyArePressedIn) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  EXPECT_EQ(tmux.Row(22), " ESC=End  F1/?=Help") << tmux.Dump();

  for (const bool f1 : {false, true}) {
    if (f1) {
      tmux.SendKeys({"F1"});
    } else {
      tmux.Type("?");
    }
    ASSERT_TRUE(tmux.WaitForRowText(3, "MAIN MENU: type the digit")) << tmux.Dump();
    EXPECT_NE(tmux.Row(1).find("Help"), std::string::npos) << tmux.Dump();
    tmux.Type("x");
    ExpectBackAtMenu(tmux);
  }

  // In the memo-number prompt: its own help, then the prompt as it was, with what was typed.
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForText("0=End) :? 1")) << tmux.Dump();
  tmux.SendKeys({"F1"});
  ASSERT_TRUE(tmux.WaitForText("LOAD MEMO: the number of the memo")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("0 and ENTER, or ESC: end without a choice.")) << tmux.Dump();
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForText("0=End) :? 1")) << tmux.Dump();
  EXPECT_EQ(tmux.Capture()[0], "*** Load Memo ***") << tmux.Dump();
  EXPECT_TRUE(tmux.Cursor().visible) << tmux.Dump();
  tmux.SendKeys({"BSpace", "Escape"});
  ExpectBackAtMenu(tmux);

  // In the edit screen "?" opens the help as F1 does.
  Answer(tmux, "2", "MEMO: 0 of 0");
  tmux.Type("?");
  ASSERT_TRUE(tmux.WaitForRowText(3, "EDIT SCREEN")) << tmux.Dump();
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForRowText(2, "MEMO: 0 of 0")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForRowText(23, "No memory file loaded: Escape, then 1 loads one"))
      << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ExpectBackAtMenu(tmux);
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

TEST(PromptEndToEnd, EscapeInEachPromptEndsItsDialog) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  StartAtMenu(tmux);
  const std::set<std::string> before = FilesIn(tmux.WorkingDirectory());
  struct Dialog {
    const char* choice;
    const char* prompt;  // as the screen shows it, trailing blank left off
    const char* typed;   // typed before Escape, and then not used
  };
  const Dialog dialogs[] = {
      {"1", "Load into Memo No. (1-10, 0=End) :?", "1"},
      {"3", "File (E=End):?", "live"},
      {"4", "File (E=End):?", "live"},
  };
  for (const Dialog& d : dialogs) {
    Answer(tmux, d.choice, d.prompt);
    tmux.Type(d.typed);
    ASSERT_TRUE(tmux.WaitForText(std::string(d.prompt) + " " + d.typed)) << tmux.Dump();
    tmux.SendKeys({"Escape"});
    ExpectBackAtMenu(tmux);
  }
  // Memo 1's file-name prompt, after the number.
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  tmux.Type("stuido");
  tmux.SendKeys({"Escape"});
  ExpectBackAtMenu(tmux);
  EXPECT_EQ(FilesIn(tmux.WorkingDirectory()), before);
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
}

}  // namespace
}  // namespace velmorant
