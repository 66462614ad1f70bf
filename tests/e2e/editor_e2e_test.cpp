// The memo editor in the real program and a real terminal: a setup loaded, the cursor moved by
// a bookmark and the cursor keys, a sound renamed with a letter beyond ASCII, and the name
// checked on the screen and byte for byte in the memory file. Control bytes in a name reach
// the terminal as glyphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cp850.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

TEST(EditorEndToEnd, RenameASoundWithAnUmlautAfterLoadingTheDemoSetup) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  const std::string makeDemo =
      std::string(VELMORANT_BUILD_DIR) + "/make_demo '" + scratch.Dir().string() + "' >/dev/null";
  ASSERT_EQ(std::system(makeDemo.c_str()), 0) << makeDemo;
  // Bank 4 of live.tm gets a name of control bytes: a terminal's clear-screen sequence and a
  // bell, to be drawn as glyphs.
  Bytes before = TestProgram::ReadFile(scratch.Dir() / "live.tm");
  const std::string controlName(
      "\x1b[2J\x07\x00\x0d\x0a"
      "Bell     ",
      16);
  std::copy(controlName.begin(), controlName.end(),
            before.begin() + (testing::KnownBankNamePosition(1, 4) - 1));
  TestProgram::WriteFile(scratch.Dir() / "live.tm", before);

  TmuxOptions options;
  options.workingDirectory = scratch.Dir();
  TmuxSession tmux(options);
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "3", "File (E=End):?");
  Answer(tmux, "DEMO", "Ihre Wahl:");
  Answer(tmux, "2", "MEMO: 3 of 3 (vintage.tm)");

  // Bookmark 2 of the demo setup: memo 2, user 1, bank 4, sound 3. Then one bank and one
  // sound on.
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitForRowText(2, "MEMO: 2 of 3 (live.tm)")) << tmux.Dump();
  tmux.SendKeys({"PageDown", "Down"});
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.CellAt(7, 53).bg == 4;  // sound 4
  })) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(8, 8).bg, 4) << tmux.Dump();  // bank 5
  EXPECT_EQ(tmux.CellAt(6, 53).bg, 0) << tmux.Dump();
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(tmux.CellAt(7, 8 + i).glyph, Cp850ToUtf8(controlName.substr(i, 1))) << i;
  EXPECT_NE(tmux.Row(1).find("Edit"), std::string::npos) << tmux.Dump();

  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "1=Name Bank    2=Name Sound")) << tmux.Dump();
  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>&) {
    return tmux.CellAt(7, 54).bg == 1;  // the name field is open on the sound's entry
  })) << tmux.Dump();
  tmux.SendKeys({"Tab"});
  tmux.Type("Fl\u00fcgel");  // ü: byte 129 in code page 850
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForRowText(7, "Fl\u00fcgel")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(7, 53).glyph, "F");
  EXPECT_EQ(tmux.CellAt(7, 55).glyph, "\u00fc");
  EXPECT_EQ(tmux.CellAt(7, 55).bg, 4);
  // The function line gives way to what was done and where.
  EXPECT_EQ(tmux.Row(23), "Sound named Fl\u00fcgel: live.tm 1 05 4") << tmux.Dump();

  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForProgramEnd());

  Bytes expected = before;
  const std::string name = "Fl\x81gel          ";
  std::copy(name.begin(), name.end(),
            expected.begin() + (testing::KnownRecordPosition(1, 5, 4) - 1));
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "live.tm"), expected);
  EXPECT_EQ(TestProgram::ReadFile(scratch.Dir() / "studio.tm").size(), 262144u);
}

}  // namespace
}  // namespace velmorant
