// Printing in the real program and a real terminal: P on the edit screen sends the memo's
// four pages to the lp on the search path (a stand-in that records its input), and lp's
// failures end on the error screen with the printer codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "editor/print.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitForFile(const fs::path& file, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

void WriteLp(const fs::path& bin, const std::string& body) {
  const fs::path lp = bin / "lp";
  const fs::path next = bin / "lp.new";
  TestProgram::WriteText(next, "#!/bin/sh\n" + body + "\n");
  fs::permissions(next, fs::perms::owner_all);
  fs::rename(next, lp);
}

TEST(PrintEndToEnd, PrintsTheMemoThroughLpAndShowsItsFailures) {
  VELMORANT_REQUIRE_TMUX();
  TestProgram scratch;
  // A memory file whose bank 12 of user 2 has a form feed, a carriage return and
  // code-page-850 letters in its name, and whose first sound there has such letters too.
  Bytes file = MakeMemoryFile(5);
  const std::string oddBank(
      "FF\x0c"
      "CR\x0d"
      "\x84\xe1\x81 odd.....",
      16);
  const std::string oddSound(
      "Gr\x81\xe1"
      "e \x84.........",
      16);
  std::copy(oddBank.begin(), oddBank.end(),
            file.begin() + (testing::KnownBankNamePosition(2, 12) - 1));
  std::copy(oddSound.begin(), oddSound.end(),
            file.begin() + (testing::KnownRecordPosition(2, 12, 1) - 1));
  TestProgram::WriteFile(scratch.Dir() / "demo.tm", file);

  // The job the program should send, made in-process from the same names.
  Memo& memo = scratch.state.memoTable.memos[1];
  memo.fileName = "demo.tm";
  for (int user = 1; user <= 2; ++user) {
    for (int bank = 1; bank <= 16; ++bank) {
      memo.bankNames[BankIndex(user, bank)] = BankNameFor(5, user, bank);
      for (int sound = 1; sound <= 8; ++sound) {
        memo.soundNames[SoundIndex(user, bank, sound)] = SoundNameFor(5, user, bank, sound);
      }
    }
  }
  memo.bankNames[BankIndex(2, 12)] = oddBank;
  memo.soundNames[SoundIndex(2, 12, 1)] = oddSound;
  scratch.state.editor.memo = 1;
  PrintMemo(scratch.program);
  ASSERT_EQ(scratch.printer.jobs.size(), 1u);
  const std::string expectedJob = scratch.printer.jobs[0];

  const fs::path bin = scratch.Dir() / "bin";
  const fs::path recorded = scratch.Dir() / "job.txt";
  fs::create_directories(bin);
  WriteLp(bin, "cat > '" + recorded.string() + ".part' && mv '" + recorded.string() + ".part' '" +
                   recorded.string() + "'\necho 'request id is stand-in-1 (1 file(s))'");

  TmuxSession tmux(TmuxOptions{.workingDirectory = scratch.Dir(),
                               .environment = {"PATH=" + bin.string() + ":/usr/bin:/bin"}});
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "1", "Load into Memo No. (1-10, 0=End) :?");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  Answer(tmux, "demo", "Ihre Wahl:");
  Answer(tmux, "2", Trimmed(BankNameFor(5, 1, 1)));
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  const std::vector<std::string> editScreen = tmux.Capture();

  tmux.Type("p");
  ASSERT_TRUE(WaitForFile(recorded)) << "lp got no job\n" << tmux.Dump();
  const std::string job = TestProgram::ReadText(recorded);
  EXPECT_EQ(job.size(), expectedJob.size());
  EXPECT_TRUE(job == expectedJob)
      << "the job differs from byte "
      << std::mismatch(job.begin(), job.end(), expectedJob.begin(), expectedJob.end()).first -
             job.begin();
  EXPECT_NE(job.find("FF\u2640CR\u266a\u00e4\u00df\u00fc odd"), std::string::npos);
  // The edit screen goes on as it was; lp's request id never reaches the terminal.
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  EXPECT_EQ(tmux.Capture(), editScreen) << tmux.Dump();

  // lp refuses the job: 25, then the main menu.
  WriteLp(bin,
          "cat >/dev/null\necho 'lp: Error - The printer or class does not exist.' >&2\n"
          "exit 1");
  tmux.Type("P");
  ASSERT_TRUE(tmux.WaitForRowText(16, "Fehler-Nr.: 25")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForRowText(20, "Ger\u00e4tefehler")) << tmux.Dump();
  tmux.Type(" ");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();

  // No lp on the search path at all: 68.
  fs::remove(bin / "lp");
  Answer(tmux, "2", Trimmed(BankNameFor(5, 1, 1)));
  tmux.Type("P");
  ASSERT_TRUE(tmux.WaitForRowText(16, "Fehler-Nr.: 68")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForRowText(20, "Ger\u00e4t nicht verf\u00fcgbar")) << tmux.Dump();
  tmux.Type(" ");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForProgramEnd());
}

}  // namespace
}  // namespace velmorant
