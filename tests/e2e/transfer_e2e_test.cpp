// The copy buffer in the real program and a real terminal: two demo memory files loaded, a
// sound copied from one with Enter 3 and inserted into the other with Enter 4, and the target
// record checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

// The known position counts from 1, so one is taken off to get the index of the record's first
// byte. The file must reach to the record's end, since nothing here checks its length.
Bytes RecordOf(const Bytes& file, int user, int bank, int sound) {
  const auto first = file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1);
  return Bytes(first, first + kRecordLength);
}

TEST(TransferEndToEnd, CopiesASoundFromOneDemoMemoryFileIntoAnother) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  const std::string makeDemo =
      std::string(VELMORANT_BUILD_DIR) + "/make_demo '" + scratch.Dir().string() + "' >/dev/null";
  ASSERT_EQ(std::system(makeDemo.c_str()), 0) << makeDemo;
  const Bytes studio = TestProgram::ReadFile(scratch.Dir() / "studio.tm");
  const Bytes live = TestProgram::ReadFile(scratch.Dir() / "live.tm");
  const Bytes source = RecordOf(studio, 1, 2, 2);
  std::string sourceName(source.begin(), source.begin() + kNameLength);
  // The name is later searched for as text on the terminal, so a control or non-ASCII byte would
  // make those waits fail for an unrelated reason.
  ASSERT_TRUE(
      std::all_of(sourceName.begin(), sourceName.end(), [](char c) { return c >= 32 && c < 127; }))
      << "the demo name is expected in plain ASCII: " << sourceName;
  // If the target already held the source's bytes, the final comparison would pass even with no
  // insert.
  ASSERT_NE(RecordOf(live, 1, 2, 4), source);
  sourceName.erase(sourceName.find_last_not_of(' ') + 1);

  TmuxOptions options;
  options.workingDirectory = scratch.Dir();
  TmuxSession tmux(options);
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  // The slot order matters: studio goes into memo 1 and live into memo 2, and the memo switches
  // below rely on it.
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "studio", "Ihre Wahl:");
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  Answer(tmux, "2", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "live", "Ihre Wahl:");
  Answer(tmux, "2", "MEMO: 2 of 2 (live.tm)");

  // Memo 1, user 1, bank 2, sound 2: Enter, 3.
  tmux.Type("M");
  ASSERT_TRUE(tmux.WaitForRowText(2, "MEMO: 1 of 2 (studio.tm)")) << tmux.Dump();
  tmux.SendKeys({"PageDown", "Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "1=Name Bank    2=Name Sound")) << tmux.Dump();
  tmux.Type("3");
  ASSERT_TRUE(tmux.WaitForRowText(21, "Memo 1   User 1   Bank 2   Sound 2   (" + sourceName))
      << tmux.Dump();

  // Memo 2, same user and bank, sound 4: Enter, 4.
  tmux.Type("m");
  ASSERT_TRUE(tmux.WaitForRowText(2, "MEMO: 2 of 2 (live.tm)")) << tmux.Dump();
  // The cursor keeps its bank and sound across the memo switch, so two steps down from sound 2
  // reach sound 4.
  tmux.SendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForRowText(23, "1=Name Bank    2=Name Sound")) << tmux.Dump();
  tmux.Type("4");
  // Sounds are listed from row 4 on, which puts sound 4 on row 7.
  ASSERT_TRUE(tmux.WaitForRowText(7, sourceName)) << tmux.Dump();
  // The name can appear before the rest of the screen is drawn, and the checks below read the
  // screen once without waiting.
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(tmux.CellAt(7, 53).bg, 4) << tmux.Dump();  // the cursor's sound
  // The progress text gives way to what was done and where.
  EXPECT_EQ(tmux.Row(23), "Inserted " + sourceName.substr(0, sourceName.find_last_not_of(' ') + 1) +
                              " into live.tm 1 02 4")
      << tmux.Dump();

  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForProgramEnd());

  // The expected image is the old file with one record replaced, so a stray write anywhere else
  // also fails the test.
  Bytes expected = live;
  std::copy(source.begin(), source.end(),
            expected.begin() + (testing::KnownRecordPosition(1, 2, 4) - 1));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files; the next check
  // narrows it to the record.
  EXPECT_TRUE(TestProgram::ReadFile(scratch.Dir() / "live.tm") == expected);
  EXPECT_EQ(RecordOf(TestProgram::ReadFile(scratch.Dir() / "live.tm"), 1, 2, 4), source);
  EXPECT_TRUE(TestProgram::ReadFile(scratch.Dir() / "studio.tm") == studio);
}

}  // namespace
}  // namespace velmorant
